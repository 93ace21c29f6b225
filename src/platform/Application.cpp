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

#include "control/Bindings.h"

namespace varnok {

// Waits on the loop source's descriptor off the main thread and posts one SDL event each
// time it becomes readable; it then stays quiet until the main thread has serviced the
// source, so that unread data does not flood the queue.
class Application::FdWatcher {
  public:
    explicit FdWatcher(std::uint32_t eventType) : eventType_(eventType) {
        if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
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
        if (wake_[0] >= 0) close(wake_[0]);
        if (wake_[1] >= 0) close(wake_[1]);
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
        if (wake_[1] < 0) return;
        char b = 1;
        [[maybe_unused]] ssize_t n = write(wake_[1], &b, 1);
    }
    void drainWake() {
        char buf[64];
        while (true) {
            pollfd p{wake_[0], POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return;
            if (read(wake_[0], buf, sizeof buf) <= 0) return;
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
            pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            int n = poll(p, wake_[0] >= 0 ? 2 : 1, wake_[0] >= 0 ? -1 : 50);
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
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable cv_;
    int fd_ = -1;
    bool armed_ = false;
    bool stop_ = false;
    std::thread thread_;
};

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
    int pipe[2] = {-1, -1};
    std::array<struct sigaction, kQuitSignals.size()> old{};
    std::thread thread;

    bool start() {
        if (pipe2(pipe, O_CLOEXEC) != 0) return false;
        quitSignal.store(0);
        quitPipeWrite.store(pipe[1]);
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
            const ssize_t n = read(pipe[0], &b, 1);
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
            [[maybe_unused]] ssize_t n = write(pipe[1], &stop, 1);
            thread.join();
        }
        if (pipe[0] >= 0) close(pipe[0]);
        if (pipe[1] >= 0) close(pipe[1]);
        quitSignal.store(0);
    }
};

Application::Application() = default;

Application::~Application() {
    watcher_.reset();
    signals_.reset();  // before SDL goes: the thread posts SDL events
    if (sdlReady_) SDL_Quit();
}

bool Application::quitRequested() const {
    return terminated_ || (signals_ && quitSignal.load() != 0);
}

bool Application::init(std::string& error) {
    // SDL's own handlers would turn only SIGINT and SIGTERM into a quit, and leave a second
    // signal without effect; Varnok has its own (QuitSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        error = SDL_GetError();
        return false;
    }
    sdlReady_ = true;
    if (!signals_) {
        signals_ = std::make_unique<QuitSignals>();
        if (!signals_->start()) signals_.reset();  // no pipe: signals keep their defaults
    }
    // Without a display the window reports the failure when it is made; message boxes then
    // fall back to standard error alone.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    return true;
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
            if (h.mouseDown) h.mouseDown(e.button.button, e.button.x, e.button.y);
            break;
        case SDL_MOUSEMOTION:
            if (h.mouseMove) h.mouseMove(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (h.mouseUp) h.mouseUp(e.button.button, e.button.x, e.button.y);
            break;
#if defined(SDL_VIDEO_DRIVER_X11)
        case SDL_SYSWMEVENT:
            // SDL drops a motion whose place in the window has not changed, which is every
            // motion of a drag that the window follows exactly; the display server's own
            // motion events still tell that the pointer moved.
            if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11 &&
                e.syswm.msg->msg.x11.event.type == MotionNotify && h.mouseMove) {
                const XMotionEvent& m = e.syswm.msg->msg.x11.event.xmotion;
                h.mouseMove(m.x, m.y);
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
    sourceEvent_ = SDL_RegisterEvents(1);
    if (sourceEvent_ != static_cast<std::uint32_t>(-1)) {
        watcher_ = std::make_unique<FdWatcher>(sourceEvent_);
        watcher_->watch(source.fd);
    }
    return true;
}

void Application::endLoop() {
    watcher_.reset();
    source_ = nullptr;
}

void Application::serviceSource() {
    if (!source_) return;
    if (source_->service) source_->service();
    if (watcher_) watcher_->watch(source_->fd);
}

bool Application::handle(const SDL_Event& event, WindowHandlers& handlers) {
    if (watcher_ && event.type == sourceEvent_) {
        serviceSource();
        return false;
    }
    dispatch(event, handlers, *this);
    return true;
}

bool Application::pumpEvents(WindowHandlers& handlers) {
    // The source's wake-ups do not count as window events: a source that is always readable
    // (a flood on the network) would otherwise hold the frame step back for good, and the
    // step services the source first anyway.
    bool handled = false;
    SDL_Event e;
    while (!quitRequested() && SDL_PollEvent(&e)) {
        if (handle(e, handlers)) handled = true;
    }
    if (watcher_ && source_) watcher_->watch(source_->fd);  // the source may have opened or closed
    return handled;
}

void Application::wait(WindowHandlers& handlers, std::uint64_t millis) {
    SDL_Event e;
    if (millis >= 2) {
        // The coarse wait ends a millisecond early and the rest is slept finely, so that
        // the tick lands in its own millisecond and the pace does not drift.
        const int ms = static_cast<int>(std::min<std::uint64_t>(millis - 1, 1000));
        if (SDL_WaitEventTimeout(&e, ms)) handle(e, handlers);
    } else if (millis == 1) {
        if (SDL_PollEvent(&e)) {
            handle(e, handlers);
        } else {
            sleepMicros(200);
        }
    }
}

}  // namespace varnok
