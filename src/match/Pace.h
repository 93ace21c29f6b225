#pragma once
// The pace of the match: one step every 19 ms, 52.6 steps a second.

#include <cstdint>

namespace varnok {

// The frame step's interval, and how late a step may come and still keep the schedule.
inline constexpr std::uint32_t frameIntervalMs = 19;
inline constexpr std::uint32_t frameSlackMs = 2;

}  // namespace varnok
