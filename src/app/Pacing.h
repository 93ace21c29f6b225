#pragma once
// The two timers of the game and the pacing that decides which one is due. The pacing is
// pure: it is given the time and answers, so that it is tested without a clock or a display.

#include <cstdint>
#include <functional>

#include "match/Pace.h"

namespace varnok {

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

enum class Due {
    nothing,    // wait `waitMs` for the next event or timer
    lookAgain,  // the frame step is due but window events came: look at the queue first
    computer,   // run the computer timer now
    frame,      // run the frame step now
};

struct Decision {
    Due due = Due::nothing;
    std::uint64_t waitMs = 0;  // with Due::nothing: until the next timer is due
};

class Pacing {
  public:
    Pacing(FrameTimer& frameTimer, IntervalTimer& computerTimer)
        : frameTimer_(frameTimer),
          computerTimer_(computerTimer),
          frameWasEnabled_(frameTimer.enabled) {}

    // What is due at `now` (ms), given whether window events were handled since the last
    // look. A timer it returns as due is taken as ticked: its schedule moves on.
    Decision next(std::uint64_t now, bool windowEventsHandled);

  private:
    FrameTimer& frameTimer_;
    IntervalTimer& computerTimer_;
    bool frameWasEnabled_;
};

}  // namespace varnok
