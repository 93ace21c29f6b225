#pragma once
// The two timers of the window. Both are ticked by the Application's event loop.

#include <cstdint>
#include <functional>

namespace varnok {

// The frame step's interval, and how late a tick may come and still keep the schedule.
inline constexpr std::uint32_t frameIntervalMs = 19;
inline constexpr std::uint32_t frameSlackMs = 2;

// Ticks from idle time: when no event waits and at least `interval` ms have passed since
// its last tick, it records the time and calls onTimer. Late ticks are not made up for.
struct FrameTimer {
    std::uint32_t interval = frameIntervalMs;
    bool enabled = true;
    std::function<void()> onTimer;
    std::uint64_t lastTick = 0;  // ms
};

// Fires every `interval` ms; an interval of 0 never fires.
struct IntervalTimer {
    std::uint32_t interval = 30;
    bool enabled = true;
    std::function<void()> onTimer;
    std::uint64_t nextDue = 0;  // ms; 0: not scheduled yet
};

}  // namespace varnok
