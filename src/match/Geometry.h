#pragma once
// Arena geometry shared by the rules, the computer opponent and the network handlers.

#include <cstdint>

#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// A move on the screen, in pixels.
struct Displacement {
    double x = 0;
    double y = 0;
};

// Heading a and speed s to a displacement (quadrant form: exact zeros at +-64).
Displacement motion(std::int32_t a, std::int32_t s);
// Heading from (x1, y1) to (x2, y2), -128..128.
std::int32_t heading(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// Rounded distance; squares summed in 64-bit arithmetic, saturating for far-off points.
std::int32_t dist(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
std::int32_t iabs(std::int32_t v);
// Adds d to player n's heading and wraps into -128..128.
void turn(MatchState& match, int n, std::int32_t d);

void placeWeaponBonus(MatchState& match, Random& rnd);
void placeRepairBonus(MatchState& match, Random& rnd);
// Places tank n (1 or 2) anew, more than 150 from the other tank.
void respawn(MatchState& match, int n, Random& rnd);

}  // namespace varnok
