#include "platform/Application.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "control/Bindings.h"
#include "platform/Display.h"
#include "platform/Handles.h"
#include "platform/StartError.h"

namespace varnok {

namespace {

bool dialogsWanted() {
    // Test runs set this so that no modal box waits for a click.
    const char* off = std::getenv("VARNOK_NO_MESSAGE_BOX");
    if (off && *off && std::strcmp(off, "0") != 0) return false;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

// SIGINT (Ctrl+C), SIGTERM (kill, a desktop logout) and SIGHUP (the terminal closed) ask
// the program to end the way closing its window does, so that a network game is left
// politely and the other machine hears it at once.
constexpr std::array<int, 3> kQuitSignals = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> quitSignal{0};      // the first quit signal's number; 0: none yet
std::atomic<int> quitPipeWrite{-1};  // where the handler reports it
std::atomic<int> quitWakeWrite{-1};  // and where it wakes the event loop's wait
std::array<std::atomic<bool>, 3> quitHandled{};

extern "C" void onQuitSignal(int sig) {
    const int savedErrno = errno;
    // The first signal is the quit request; one more while leaving ends the program at once.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
        if (quitHandled[i].load()) sigaction(kQuitSignals[i], &dfl, nullptr);
    }
    quitSignal.store(sig);
    for (const int fd : {quitPipeWrite.load(), quitWakeWrite.load()}) {
        if (fd < 0) continue;
        const char b = 1;
        [[maybe_unused]] ssize_t n = write(fd, &b, 1);
    }
    errno = savedErrno;
}

}  // namespace

// The quit signals' handlers and the thread that turns a signal into an SDL_QUIT event, which
// wakes a loop waiting for SDL's events (the connection dialog); the event loop's own wait
// watches a second pipe. The handler itself does only what is safe there: it notes the
// signal and writes one byte to each pipe.
struct Application::QuitSignals {
    Pipe pipe;
    Pipe wake;  // non-blocking: the handler never waits on a full one
    std::array<struct sigaction, kQuitSignals.size()> old{};
    std::thread thread;

    bool start() {
        pipe = Pipe::make(O_CLOEXEC);
        if (!pipe.read.open()) return false;
        wake = Pipe::make(O_CLOEXEC | O_NONBLOCK);
        quitSignal.store(0);
        quitPipeWrite.store(pipe.write.get());
        quitWakeWrite.store(wake.write.get());
        thread = std::thread([this] { forward(); });
        for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
            if (sigaction(kQuitSignals[i], nullptr, &old[i]) != 0) continue;
            // A signal ignored at start (nohup, a shell's background job) stays ignored.
            if (!(old[i].sa_flags & SA_SIGINFO) && old[i].sa_handler == SIG_IGN) continue;
            struct sigaction sa {};
            sa.sa_handler = onQuitSignal;
            sigemptyset(&sa.sa_mask);
            for (int other : kQuitSignals) sigaddset(&sa.sa_mask, other);
            sa.sa_flags = SA_RESTART;
            quitHandled[i].store(true);
            if (sigaction(kQuitSignals[i], &sa, nullptr) != 0) quitHandled[i].store(false);
        }
        return true;
    }

    void forward() {
        while (true) {
            char b = 0;
            const ssize_t n = read(pipe.read.get(), &b, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1 || b == 0) return;
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        }
    }

    ~QuitSignals() {
        for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
            if (!quitHandled[i].exchange(false)) continue;
            sigaction(kQuitSignals[i], &old[i], nullptr);
        }
        quitPipeWrite.store(-1);
        quitWakeWrite.store(-1);
        if (thread.joinable()) {
            const char stop = 0;
            [[maybe_unused]] ssize_t n = write(pipe.write.get(), &stop, 1);
            thread.join();
        }
        quitSignal.store(0);
    }
};

Application::Application() = default;

Application::~Application() {
    signals_.reset();  // before SDL goes: the thread posts SDL events
    if (sdlReady_) SDL_Quit();
}

bool Application::quitRequested() const {
    return terminated_ || (signals_ && quitSignal.load() != 0);
}

void Application::init() {
    // SDL's own handlers would turn only SIGINT and SIGTERM into a quit, and leave a second
    // signal without effect; Varnok has its own (QuitSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) throw StartError(SDL_GetError());
    sdlReady_ = true;
    if (!signals_) {
        signals_ = std::make_unique<QuitSignals>();
        if (!signals_->start()) signals_.reset();  // no pipe: signals keep their defaults
    }
    // Without a display the window reports the failure when it is made; message boxes then
    // fall back to standard error alone.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
}

std::uint64_t Application::ticks() {
    return SDL_GetTicks64();
}

std::int64_t Application::nanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Application::messageBox(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (quitRequested() || !dialogsWanted()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Varnok", text.c_str(), nullptr);
}

void Application::showError(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    if (quitRequested() || !dialogsWanted()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Varnok", message.c_str(), nullptr);
}

namespace {

// Under X11 the pointer's place comes from the X server's own press and motion events, which
// carry it on the screen (the root window) as it was at the event. SDL's global pointer
// state is refreshed only by raw device motion, which a warped pointer (remote desktops,
// input sharing, xdotool) never makes, and SDL's mouse events are placed against a window
// position that lags behind the drag's own moves.
bool serverPointer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0 &&
           SDL_GetEventState(SDL_SYSWMEVENT) == SDL_ENABLE;
}

// Elsewhere the event's place in the window plus the window's place on the screen.
void onScreen(std::uint32_t windowId, int x, int y, int& screenX, int& screenY) {
    int left = 0;
    int top = 0;
    if (SDL_Window* w = SDL_GetWindowFromID(windowId)) SDL_GetWindowPosition(w, &left, &top);
    screenX = left + x;
    screenY = top + y;
}

void dispatch(const SDL_Event& e, WindowHandlers& h, Application& app) {
    switch (e.type) {
        case SDL_QUIT:
            app.requestQuit();  // the window was closed from outside
            break;
        case SDL_KEYDOWN:
            // Esc is no text; every other typed character comes as text input.
            if (e.key.keysym.sym == SDLK_ESCAPE && h.endMatch) h.endMatch();
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            // Back acts as Esc, and like every controller input only while the window is
            // the active one.
            if (e.cbutton.button == endMatchPadButton && SDL_GetKeyboardFocus() && h.endMatch) {
                h.endMatch();
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            if (h.controllerAdded) h.controllerAdded(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (h.controllerRemoved) h.controllerRemoved(e.cdevice.which);
            break;
        case SDL_TEXTINPUT:
            if (h.keyPress) {
                for (const char* p = e.text.text; *p && !app.quitRequested(); ++p) h.keyPress(*p);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (h.mouseDown && !serverPointer()) {
                int x = 0;
                int y = 0;
                onScreen(e.button.windowID, e.button.x, e.button.y, x, y);
                h.mouseDown(e.button.button, x, y);
            }
            break;
        case SDL_MOUSEMOTION:
            if (h.mouseMove && !serverPointer()) {
                int x = 0;
                int y = 0;
                onScreen(e.motion.windowID, e.motion.x, e.motion.y, x, y);
                h.mouseMove(x, y);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (h.mouseUp) h.mouseUp(e.button.button, e.button.x, e.button.y);
            break;
#if defined(SDL_VIDEO_DRIVER_X11)
        case SDL_SYSWMEVENT:
            // SDL also drops a motion whose place in the window has not changed, which is
            // every motion of a drag that the window follows exactly; the server's events
            // come all the same.
            if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
                const XEvent& x = e.syswm.msg->msg.x11.event;
                if (x.type == MotionNotify && h.mouseMove) {
                    h.mouseMove(x.xmotion.x_root, x.xmotion.y_root);
                } else if (x.type == ButtonPress && h.mouseDown) {
                    // Buttons 4 to 7 are the wheel's steps, no presses; 8 and 9 are SDL's X1
                    // and X2.
                    const unsigned b = x.xbutton.button;
                    if (b < 4 || b > 7)
                        h.mouseDown(static_cast<int>(b > 7 ? b - 4 : b), x.xbutton.x_root,
                                    x.xbutton.y_root);
                }
            }
            break;
#endif
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                    if (h.expose) h.expose();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (h.activate) h.activate(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (h.activate) h.activate(false);
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

}  // namespace

bool Application::beginLoop(LoopSource& source) {
    if (!sdlReady_ || quitRequested()) return false;
    SDL_StartTextInput();
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
    source_ = &source;
    closedSourceFd_ = -1;
    return true;
}

void Application::endLoop() {
    source_ = nullptr;
}

void Application::serviceSource() {
    if (source_ && source_->service) source_->service();
}

bool Application::pumpWanted(std::int64_t now) {
    // SDL's pump asks the display server each time, a flush and several empty reads. On
    // the X11 connection the wait already knows whether the server said anything, so a
    // wake-up with nothing from it pumps only: while the server spoke lately (SDL holds
    // a focus change that comes soon after a mode change for 200 ms, and applies it at a
    // later pump), and once a second for SDL's timed work (the screen saver's reset).
    // Every other driver pumps every time.
    constexpr std::int64_t lately = 300'000'000;
    constexpr std::int64_t atLeastEvery = 1'000'000'000;
    if (window_ && window_->connectionFd() >= 0 && !windowSpoke_ && !window_->eventsBuffered() &&
        now >= windowSpokeUntil_ && now - pumpedAt_ < atLeastEvery) {
        return false;
    }
    if (windowSpoke_) windowSpokeUntil_ = now + lately;
    windowSpoke_ = false;
    pumpedAt_ = now;
    return true;
}

void Application::pumpEvents(WindowHandlers& handlers) {
    // One pump a wake-up at most: each pump asks the display server, so the queue is
    // drained without pumping again. Events already queued (a controller's, a quit
    // signal's) are handed on either way.
    if (pumpWanted(nanos())) SDL_PumpEvents();
    SDL_Event e;
    while (!quitRequested() &&
           SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        dispatch(e, handlers, *this);
    }
}

bool Application::wait(std::int64_t deadline, bool watchSource) {
    // Events already in SDL's queue or read by the display connection but not yet taken
    // would not make its descriptor readable.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
    const int windowFd = window_ ? window_->connectionFd() : -1;
    if (windowFd >= 0 && window_->eventsBuffered()) return windowSpoke_ = true;

    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    const auto add = [&](int fd) {
        if (fd < 0) return -1;
        fds[count] = pollfd{fd, POLLIN, 0};
        return static_cast<int>(count++);
    };
    add(windowFd);
    const int sourceFd =
        watchSource && source_ && source_->fd != closedSourceFd_ ? source_->fd : -1;
    const int sourceAt = add(sourceFd);
    const int wakeAt = add(signals_ ? signals_->wake.read.get() : -1);

    // Without the display server's descriptor (a driver that has none to give) its events
    // are looked for at least every few milliseconds.
    constexpr std::int64_t blindWait = 10 * 1'000'000;
    std::int64_t left = -1;
    if (deadline >= 0) left = std::max<std::int64_t>(0, deadline - nanos());
    if (windowFd < 0 && (left < 0 || left > blindWait)) left = blindWait;
    timespec timeout{};
    if (left >= 0) {
        timeout.tv_sec = static_cast<time_t>(left / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(left % 1'000'000'000);
    }
    if (ppoll(fds.data(), count, left >= 0 ? &timeout : nullptr, nullptr) <= 0) return true;

    if (wakeAt >= 0 && fds[static_cast<std::size_t>(wakeAt)].revents != 0) {
        char buf[16];
        while (read(fds[static_cast<std::size_t>(wakeAt)].fd, buf, sizeof buf) > 0) {
        }
    }
    if (sourceAt >= 0) {
        const short got = fds[static_cast<std::size_t>(sourceAt)].revents;
        if (got & POLLNVAL) {
            closedSourceFd_ = sourceFd;  // closed under us: wait for another descriptor
        } else if (got & (POLLIN | POLLERR | POLLHUP)) {
            serviceSource();
        }
    }
    if (windowFd >= 0 && fds[0].revents != 0) windowSpoke_ = true;
    for (nfds_t i = 0; i < count; ++i) {
        if (static_cast<int>(i) != sourceAt && fds[i].revents != 0) return true;
    }
    return sourceAt < 0 || fds[static_cast<std::size_t>(sourceAt)].revents == 0;
}

}  // namespace varnok
