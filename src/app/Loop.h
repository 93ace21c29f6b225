#pragma once
// The event loop: the application's events and waits, paced by the game's two timers.

#include "app/Pacing.h"
#include "platform/Application.h"

namespace varnok {

// Runs until a quit request. Each wake-up comes from one wait (the window's events, the
// source's data, a quit signal or the next step's time); it pumps the events once, then
// takes the computer's decisions due by now and the step, when they are due.
void runLoop(Application& app, WindowHandlers& handlers, FrameTimer& frameTimer,
             IntervalTimer& computerTimer, LoopSource& source);

}  // namespace varnok
