#include "app/Loop.h"

namespace varnok {

void runLoop(Application& app, WindowHandlers& handlers, FrameTimer& frameTimer,
             IntervalTimer& computerTimer, LoopSource& source) {
    if (!app.beginLoop(source)) return;
    Pacing pacing(frameTimer, computerTimer);
    while (!app.quitRequested()) {
        // The frame timer ticks only when no window event waits.
        const bool handled = app.pumpEvents(handlers);
        if (app.quitRequested()) break;
        const Decision decision = pacing.next(Application::ticks(), handled);
        switch (decision.due) {
            case Due::computer:
                if (computerTimer.onTimer) computerTimer.onTimer();
                break;
            case Due::frame:
                app.serviceSource();
                if (app.quitRequested()) break;
                if (frameTimer.onTimer) frameTimer.onTimer();
                break;
            case Due::lookAgain:
                break;
            case Due::nothing:
                app.wait(handlers, decision.waitMs);
                break;
        }
    }
    app.endLoop();
}

}  // namespace varnok
