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
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Handles.h"
#include "platform/StartError.h"

namespace varnok {

namespace {

// Waits on the loop source's descriptor off the main thread and posts one SDL event each
// time it becomes readable; it then stays quiet until the main thread has serviced the
// source, so that unread data does not flood the queue.
class FdWatcher {
  public:
    explicit FdWatcher(std::uint32_t eventType) : eventType_(eventType) {
        wake_ = Pipe::make(0);
        thread_ = std::thread([this] { loop(); });
    }
    ~FdWatcher() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        poke();
        thread_.join();
    }
    FdWatcher(const FdWatcher&) = delete;
    FdWatcher& operator=(const FdWatcher&) = delete;

    // Watches fd (-1: nothing) and arms the watcher again after a service.
    void watch(int fd) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (fd == fd_ && armed_) return;
            fd_ = fd;
            armed_ = true;
        }
        cv_.notify_all();
        poke();
    }

  private:
    void poke() {
        if (!wake_.write.open()) return;
        char b = 1;
        [[maybe_unused]] ssize_t n = write(wake_.write.get(), &b, 1);
    }
    void drainWake() {
        char buf[64];
        while (true) {
            pollfd p{wake_.read.get(), POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return;
            if (read(wake_.read.get(), buf, sizeof buf) <= 0) return;
        }
    }
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (!armed_ || fd_ < 0) {
                cv_.wait(lock);
                continue;
            }
            int fd = fd_;
            lock.unlock();
            pollfd p[2] = {{fd, POLLIN, 0}, {wake_.read.get(), POLLIN, 0}};
            const bool woken = wake_.read.open();
            int n = poll(p, woken ? 2 : 1, woken ? -1 : 50);
            lock.lock();
            if (n <= 0) continue;
            if (p[1].revents) {
                lock.unlock();
                drainWake();
                lock.lock();
            }
            if (fd != fd_) continue;  // replaced while we waited
            if (p[0].revents & POLLNVAL) {
                armed_ = false;  // closed under us: wait for the next descriptor
                continue;
            }
            if (p[0].revents & (POLLIN | POLLERR | POLLHUP)) {
                armed_ = false;
                SDL_Event e{};
                e.type = eventType_;
                SDL_PushEvent(&e);
            }
        }
    }

    std::uint32_t eventType_;
    Pipe wake_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int fd_ = -1;
    bool armed_ = false;
    bool stop_ = false;
    std::thread thread_;
};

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
    const int fd = quitPipeWrite.load();
    if (fd >= 0) {
        const char b = 1;
        [[maybe_unused]] ssize_t n = write(fd, &b, 1);
    }
    errno = savedErrno;
}

void sleepMicros(int us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

}  // namespace

// The quit signals' handlers and the thread that turns a signal into an SDL_QUIT event, which
// wakes whatever loop is waiting (the event loop or the connection dialog). The handler itself
// does only what is safe there: it notes the signal and writes one byte to a pipe.
struct Application::QuitSignals {
    Pipe pipe;
    std::array<struct sigaction, kQuitSignals.size()> old{};
    std::thread thread;

    bool start() {
        pipe = Pipe::make(O_CLOEXEC);
        if (!pipe.read.open()) return false;
        quitSignal.store(0);
        quitPipeWrite.store(pipe.write.get());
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
            if (e.key.keysym.sym == SDLK_ESCAPE && h.keyPress) h.keyPress(27);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            // Back acts as Esc, and like every controller input only while the window is
            // the active one.
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK && SDL_GetKeyboardFocus() &&
                h.keyPress) {
                h.keyPress(27);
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

void Application::run(WindowHandlers& handlers, FrameTimer& gt, IntervalTimer& ai,
                      LoopSource& source) {
    if (!sdlReady_ || quitRequested()) return;
    SDL_StartTextInput();
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
    const std::uint32_t sourceEvent = SDL_RegisterEvents(1);
    std::unique_ptr<FdWatcher> watcher;
    if (sourceEvent != static_cast<std::uint32_t>(-1)) {
        watcher = std::make_unique<FdWatcher>(sourceEvent);
    }
    auto service = [&] {
        if (source.service) source.service();
        if (watcher) watcher->watch(source.fd);
    };
    if (watcher) watcher->watch(source.fd);

    // True when the event came from the window; the source's own wake-ups are not counted.
    auto handle = [&](const SDL_Event& ev) {
        if (watcher && ev.type == sourceEvent) {
            service();
            return false;
        }
        dispatch(ev, handlers, *this);
        return true;
    };

    bool gtWasEnabled = gt.enabled;
    SDL_Event e;
    while (!quitRequested()) {
        // Every waiting event first: the frame timer ticks only when no window event waits.
        // The source's wake-ups do not hold the tick back: a source that is always readable
        // (a flood on the network) would otherwise stop the frame step altogether, and the
        // tick services the source first anyway.
        bool handled = false;
        while (!quitRequested() && SDL_PollEvent(&e)) {
            if (handle(e)) handled = true;
        }
        if (quitRequested()) break;
        if (watcher) watcher->watch(source.fd);  // the source may have opened or closed

        std::uint64_t now = ticks();
        if (!ai.enabled || ai.interval == 0) {
            ai.nextDue = 0;  // enabling again starts a full interval from then
        } else if (ai.nextDue == 0) {
            ai.nextDue = now + ai.interval;
        } else if (now >= ai.nextDue) {
            // Keeps its phase; intervals missed while a handler ran are dropped.
            ai.nextDue += ai.interval;
            if (ai.nextDue <= now) ai.nextDue = now + ai.interval;
            if (ai.onTimer) ai.onTimer();
            continue;
        }

        if (gt.enabled && !gtWasEnabled) gt.lastTick = now;  // a full interval after enabling
        gtWasEnabled = gt.enabled;
        if (gt.enabled && now - gt.lastTick >= gt.interval) {
            if (handled) continue;  // look at the queue once more before ticking
            // A late tick is not made up for: the next one is a full interval after it.
            // Chosen behaviour (docs/behaviour.md): a tick up to 2 ms late records the time
            // it was due, so that late wake-ups do not pull the pace below 52.6 a second.
            std::uint64_t due = gt.lastTick + gt.interval;
            gt.lastTick = now - due <= frameSlackMs ? due : now;
            if (source.service) service();
            if (quitRequested()) break;
            if (gt.onTimer) gt.onTimer();
            continue;
        }

        // Sleep until the next event or the next timer that is due.
        std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
        if (gt.enabled) due = gt.lastTick + gt.interval;
        if (ai.enabled && ai.interval != 0 && ai.nextDue != 0) due = std::min(due, ai.nextDue);
        std::uint64_t left = due > now ? due - now : 0;
        if (left >= 2) {
            // The coarse wait ends a millisecond early and the rest is slept finely, so that
            // the tick lands in its own millisecond and the pace does not drift.
            int ms = static_cast<int>(std::min<std::uint64_t>(left - 1, 1000));
            if (SDL_WaitEventTimeout(&e, ms)) handle(e);
        } else if (left == 1) {
            if (SDL_PollEvent(&e)) {
                handle(e);
            } else {
                sleepMicros(200);
            }
        }
    }
    watcher.reset();
}

}  // namespace varnok
