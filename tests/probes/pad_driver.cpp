// The real game with virtual game controllers, for end-to-end checks under Xvfb. It starts
// the game as `varnok` would, with the words after the pipe's path, and takes commands for
// its controllers from the named pipe, one a line:
//
//   pad_driver PIPE [words of the game...]
//
//   attach             connects a new controller that can rumble; numbered 0, 1, ... in order
//   attach-still       connects one without rumble motors
//   detach K           removes controller K
//   axis K NAME V      leftx, lefty (-32768..32767) or trigger (0..32767) of controller K
//   button K NAME 0|1  a, back, up, down, left or right (the d-pad) of controller K
//
// It prints "attached K" once controller K is connected, and "rumble K STRENGTH T" each time
// the game sets controller K's motors (STRENGTH of the stronger motor, T in milliseconds
// since start), on standard output. Nothing of this is in the shipped program.

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Game.h"
#include "platform/StartError.h"

namespace {

int rumbled(void* userdata, Uint16 low, Uint16 high) {
    const auto k = reinterpret_cast<std::intptr_t>(userdata);
    std::printf("rumble %ld %u %llu\n", static_cast<long>(k),
                static_cast<unsigned>(std::max(low, high)),
                static_cast<unsigned long long>(SDL_GetTicks64()));
    std::fflush(stdout);
    return 0;
}

class Driver {
  public:
    explicit Driver(const char* pipe) : fd_(open(pipe, O_RDONLY)) {
        if (fd_ < 0) {
            std::perror(pipe);
            return;
        }
        if (::pipe(stopPipe_) != 0) {
            std::perror("pipe");
            return;
        }
        thread_ = std::thread([this] { loop(); });
    }
    ~Driver() {
        stop_ = true;
        if (stopPipe_[1] >= 0) {
            const char b = 1;
            [[maybe_unused]] ssize_t n = write(stopPipe_[1], &b, 1);
        }
        if (thread_.joinable()) thread_.join();
        for (const int fd : stopPipe_) {
            if (fd >= 0) close(fd);
        }
        for (std::size_t k = 0; k < pads_.size(); ++k) detach(static_cast<int>(k));
        if (fd_ >= 0) close(fd_);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

  private:
    struct Pad {
        SDL_Joystick* joystick = nullptr;
        SDL_JoystickID id = -1;
    };

    void loop() {
        std::string pending;
        char buf[256];
        while (!stop_) {
            // Asleep until a command or the end: the driver's thread must not wake the game's
            // process on its own, which bench/measure_loop.sh measures with it.
            pollfd p[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (poll(p, 2, -1) <= 0 || p[1].revents != 0) continue;
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            pending.append(buf, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                command(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
    }

    void attach(bool canRumble) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;  // raw button i is SDL's button i
        desc.name = "Varnok test pad";
        desc.userdata = reinterpret_cast<void*>(static_cast<std::intptr_t>(pads_.size()));
        if (canRumble) desc.Rumble = rumbled;
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        Pad pad;
        if (device >= 0) {
            pad.id = SDL_JoystickGetDeviceInstanceID(device);
            pad.joystick = SDL_JoystickOpen(device);
        }
        if (!pad.joystick) std::fprintf(stderr, "pad_driver: attach: %s\n", SDL_GetError());
        pads_.push_back(pad);
        std::printf("attached %zu\n", pads_.size() - 1);
        std::fflush(stdout);
    }

    void detach(int k) {
        Pad& pad = pads_.at(static_cast<std::size_t>(k));
        if (!pad.joystick) return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == pad.id) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
        SDL_JoystickClose(pad.joystick);
        pad.joystick = nullptr;
    }

    void command(const std::string& line) {
        std::istringstream in(line);
        std::string verb, name;
        int k = -1;
        long value = 0;
        in >> verb;
        if (verb == "attach" || verb == "attach-still") return attach(verb == "attach");
        in >> k;
        if (k < 0 || k >= static_cast<int>(pads_.size()) ||
            !pads_[static_cast<std::size_t>(k)].joystick) {
            std::fprintf(stderr, "pad_driver: no controller in '%s'\n", line.c_str());
            return;
        }
        SDL_Joystick* j = pads_[static_cast<std::size_t>(k)].joystick;
        if (verb == "detach") return detach(k);
        in >> name >> value;
        static const std::map<std::string, int> axes = {{"leftx", SDL_CONTROLLER_AXIS_LEFTX},
                                                        {"lefty", SDL_CONTROLLER_AXIS_LEFTY}};
        static const std::map<std::string, int> buttons = {
            {"a", SDL_CONTROLLER_BUTTON_A},
            {"back", SDL_CONTROLLER_BUTTON_BACK},
            {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
            {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
            {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
            {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT}};
        if (verb == "axis" && name == "trigger") {
            // The raw trigger rests at the bottom of the axis; the controller reads 0..32767.
            SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
                                       static_cast<Sint16>(value * 2 - 32767));
        } else if (verb == "axis" && axes.count(name)) {
            SDL_JoystickSetVirtualAxis(j, axes.at(name), static_cast<Sint16>(value));
        } else if (verb == "button" && buttons.count(name)) {
            SDL_JoystickSetVirtualButton(j, buttons.at(name), value ? 1 : 0);
        } else {
            std::fprintf(stderr, "pad_driver: cannot '%s'\n", line.c_str());
        }
    }

    int fd_;
    int stopPipe_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::vector<Pad> pads_;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pad_driver PIPE [words...]\n");
        return 2;
    }
    varnok::Application app;
    try {
        app.init();
    } catch (const varnok::StartError& e) {
        app.showError(e.what());
        return 1;
    }
    std::vector<std::string> words(argv + 2, argv + argc);
    std::uint64_t seed = 1;
    if (const char* s = std::getenv("VARNOK_SEED")) seed = std::strtoull(s, nullptr, 10);
    varnok::Game game(app, std::move(words), seed);
    game.start();
    {
        Driver driver(argv[1]);
        game.run();
    }
    return game.exitStatus();
}
