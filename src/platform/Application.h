#pragma once
// The application object: event loop, quit request and modal message boxes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Timers.h"

namespace varnok {

// What the event loop hands to the window. Unset handlers are skipped.
struct WindowHandlers {
    // A typed character; Esc arrives as 27, and so does a controller's Back button.
    std::function<void(char key)> keyPress;
    // A press and a motion carry the pointer's place on the screen, as the display server
    // tells it with the event; a release carries its place in the window.
    std::function<void(int button, int x, int y)> mouseDown;
    std::function<void(int x, int y)> mouseMove;
    std::function<void(int button, int x, int y)> mouseUp;
    std::function<void()> expose;                     // the window must be repainted
    std::function<void(bool active)> activate;        // the window became active or inactive
    std::function<void(int device)> controllerAdded;  // SDL's device index
    std::function<void(int id)> controllerRemoved;    // the controller's instance id
};

// Something other than the window that the loop waits on (the network session).
struct LoopSource {
    int fd = -1;                    // readable: call service; -1: none
    std::function<void()> service;  // also called before every frame timer tick
};

class Application {
  public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Initialises SDL's event and timer parts; throws StartError on failure. From here
    // on SIGINT, SIGTERM and SIGHUP are the quit request (one ignored at start stays
    // ignored), and a second one ends the program at once, as the signal would unhandled.
    void init();

    // The quit request: sets a flag and returns; the loop ends at its next turn.
    void requestQuit() { terminated_ = true; }
    // A quit request was made, by terminate() or by a signal.
    bool quitRequested() const;

    // Whether the main window is shown when the loop starts.
    bool showWindow = true;

    // Modal message box; the text also goes to standard error. After a quit request it
    // returns at once, as cancelled.
    void messageBox(const std::string& text);
    // The standard error box: an error's message, also on standard error.
    void showError(const std::string& message);

    // Runs until a quit request, waiting (never spinning) for the next event, the
    // source's data or the next timer that is due.
    void run(WindowHandlers& handlers, FrameTimer& gt, IntervalTimer& ai, LoopSource& source);

    // Milliseconds since start (the timers' clock).
    static std::uint64_t ticks();

  private:
    struct QuitSignals;
    bool terminated_ = false;
    bool sdlReady_ = false;
    std::unique_ptr<QuitSignals> signals_;
};

}  // namespace varnok
