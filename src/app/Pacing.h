#pragma once
// The two timers of the game and the pacing that decides what is due at a wake-up and when
// the next one is. The pacing is pure: it is given the time and answers, so that it is
// tested without a clock or a display. Times are nanoseconds on the game's own clock.

#include <cstdint>
#include <functional>

#include "match/Pace.h"

namespace varnok {

using Nanos = std::int64_t;
inline constexpr Nanos nanosPerMilli = 1'000'000;

// Ticks from idle time: when every waiting event has been handled and at least `interval` ms
// have passed since its last tick, it records the time and calls onTimer. Late ticks are not
// made up for.
struct FrameTimer {
    std::uint32_t interval = frameIntervalMs;
    bool enabled = true;
    std::function<void()> onTimer;
    Nanos lastTick = 0;
};

// Fires every `interval` ms; an interval of 0 never fires.
struct IntervalTimer {
    std::uint32_t interval = 30;
    bool enabled = true;
    std::function<void()> onTimer;
    Nanos nextDue = 0;  // 0: not scheduled yet
};

// What a wake-up does, in this order: the computer's decisions due by now, then the step.
struct WakeUp {
    int decisions = 0;
    bool step = false;
};

class Pacing {
  public:
    static constexpr Nanos never = -1;

    Pacing(FrameTimer& frameTimer, IntervalTimer& computerTimer)
        : frameTimer_(frameTimer),
          computerTimer_(computerTimer),
          frameWasEnabled_(frameTimer.enabled) {}

    // At a wake-up at `now`: what is due. What it returns is taken as done: the timers'
    // schedules move on.
    WakeUp wake(Nanos now);
    // The wake-up's handlers have run and the loop waits from `now`: decisions that fall due
    // before then were missed while a handler ran.
    void idle(Nanos now) { busyUntil_ = now; }
    // When the next wake-up is due, or `never`. While the frame timer runs the computer's
    // decisions wait for its wake-ups; on its own the computer timer wakes the loop itself.
    Nanos deadline() const;

  private:
    FrameTimer& frameTimer_;
    IntervalTimer& computerTimer_;
    bool frameWasEnabled_;
    Nanos busyUntil_ = 0;
};

}  // namespace varnok
