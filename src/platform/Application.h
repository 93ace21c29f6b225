#pragma once
// The application object: the event loop's wait and event pump, the quit request and modal
// message boxes. The loop itself, and when it steps, belong to the game.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace varnok {

class Display;

// What the event loop hands to the window. Unset handlers are skipped.
struct WindowHandlers {
    // Esc, or a controller's Back while the window has the keyboard focus.
    std::function<void()> endMatch;
    std::function<void(char key)> keyPress;  // a typed character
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
    std::function<void()> service;  // also called before every frame step
    // True while the descriptor need not wake the wait as long as frame steps run: the
    // service before each step reads what came. Empty: it always wakes the wait.
    std::function<bool()> quiet;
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

    // The event loop's parts. beginLoop prepares it and says whether it may run (SDL is
    // ready and no quit was requested).
    bool beginLoop(LoopSource& source);
    // The window whose display server connection the wait watches; null: none.
    void watchWindow(const Display* display) { window_ = display; }
    // One wait: a single poll on the display server's connection, the source's descriptor
    // (unless `watchSource` is false) and the quit signals, until `deadline` (nanos();
    // negative: none). Services the source when it is readable. Returns at once while events
    // wait already. False when the source alone ended the wait: then the window has nothing
    // new.
    bool wait(std::int64_t deadline, bool watchSource = true);
    // Pumps SDL's events once and hands every waiting one to the handlers. On X11 a wake-up
    // that the display server had no part in skips the pump, unless the server spoke in the
    // last 300 ms or the last pump is a second old.
    void pumpEvents(WindowHandlers& handlers);
    // Services the source now, as before every frame step.
    void serviceSource();
    void endLoop();

    // Nanoseconds on the game's own clock (monotonic).
    static std::int64_t nanos();
    // Milliseconds since start (the timers' clock).
    static std::uint64_t ticks();

  private:
    struct QuitSignals;
    // Whether this wake-up's pump is worth its cost (see pumpEvents).
    bool pumpWanted(std::int64_t now);
    bool terminated_ = false;
    bool windowSpoke_ = false;           // the display server's connection woke the wait
    std::int64_t windowSpokeUntil_ = 0;  // until then every wake-up pumps (nanos())
    std::int64_t pumpedAt_ = 0;          // the last pump (nanos())
    LoopSource* source_ = nullptr;
    int closedSourceFd_ = -1;  // the source's descriptor, closed under us: not watched
    const Display* window_ = nullptr;
    bool sdlReady_ = false;
    std::unique_ptr<QuitSignals> signals_;
};

}  // namespace varnok
