#include "app/Loop.h"

namespace varnok {

void runLoop(Application& app, WindowHandlers& handlers, FrameTimer& frameTimer,
             IntervalTimer& computerTimer, LoopSource& source) {
    if (!app.beginLoop(source)) return;
    Pacing pacing(frameTimer, computerTimer);
    Nanos deadline = 0;
    while (!app.quitRequested()) {
        // A quiet source is read before each step instead of waking the loop; without steps
        // to come it wakes the loop as ever.
        const bool watchSource =
            !(frameTimer.enabled && deadline != Pacing::never && source.quiet && source.quiet());
        const bool windowWoke = app.wait(deadline, watchSource);
        if (app.quitRequested()) break;
        // The session's data alone, serviced by the wait, before anything is due: nothing
        // for the window or the timers yet.
        if (!windowWoke && deadline != Pacing::never && Application::nanos() < deadline) continue;
        // Every waiting event first: the step comes after them.
        app.pumpEvents(handlers);
        if (app.quitRequested()) break;
        const WakeUp due = pacing.wake(Application::nanos());
        for (int i = 0; i < due.decisions && !app.quitRequested(); ++i) {
            if (computerTimer.onTimer) computerTimer.onTimer();
        }
        if (due.step && !app.quitRequested()) {
            app.serviceSource();
            if (app.quitRequested()) break;
            if (frameTimer.onTimer) frameTimer.onTimer();
        }
        pacing.idle(Application::nanos());
        deadline = pacing.deadline();
    }
    app.endLoop();
}

}  // namespace varnok
