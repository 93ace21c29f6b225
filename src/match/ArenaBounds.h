#pragma once
// The arena's numbers, in one place: the rules, the receiver's range checks, the drawing and
// the window drag all read them from here.

#include <cstdint>

namespace varnok::arena {

// The picture: the status bar takes the top 100 rows, the arena lies below.
inline constexpr int width = 640;
inline constexpr int height = 480;
inline constexpr int statusBarHeight = 100;

// A moving tank's centre is held inside this box.
inline constexpr double tankMinX = 10, tankMaxX = 630, tankMinY = 115, tankMaxY = 470;

// A shell is gone once it lies outside this box.
inline constexpr double shellMinX = 0, shellMaxX = 640, shellMinY = 105, shellMaxY = 480;

// Bonuses and newly placed tanks go to whole pixels x in placeX0 .. placeX0 + placeXn - 1,
// y in placeY0 .. placeY0 + placeYn - 1. The box reaches five rows higher than a moving
// tank's: a tank placed there stays until it first moves.
inline constexpr std::int32_t placeX0 = 10, placeXn = 620;
inline constexpr std::int32_t placeY0 = 110, placeYn = 360;
inline constexpr std::int32_t placeMaxX = placeX0 + placeXn - 1;
inline constexpr std::int32_t placeMaxY = placeY0 + placeYn - 1;

}  // namespace varnok::arena
