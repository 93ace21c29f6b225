#pragma once
// The event loop: the application's events and waits, paced by the game's two timers.

#include "app/Pacing.h"
#include "platform/Application.h"

namespace varnok {

// Runs until a quit request: every waiting event first, then the timer that is due, else a
// wait (never spinning) for the next event, the source's data or the next timer.
void runLoop(Application& app, WindowHandlers& handlers, FrameTimer& frameTimer,
             IntervalTimer& computerTimer, LoopSource& source);

}  // namespace varnok
