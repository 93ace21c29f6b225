#include "platform/Controllers.h"

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "control/Bindings.h"

namespace varnok {

// The bindings name controller inputs by SDL's numbers.
static_assert(SDL_CONTROLLER_BUTTON_A == padButton::south &&
              SDL_CONTROLLER_BUTTON_BACK == padButton::back &&
              SDL_CONTROLLER_BUTTON_DPAD_UP == padButton::dpadUp &&
              SDL_CONTROLLER_BUTTON_DPAD_DOWN == padButton::dpadDown &&
              SDL_CONTROLLER_BUTTON_DPAD_LEFT == padButton::dpadLeft &&
              SDL_CONTROLLER_BUTTON_DPAD_RIGHT == padButton::dpadRight);
static_assert(SDL_CONTROLLER_AXIS_LEFTX == padAxis::leftX &&
              SDL_CONTROLLER_AXIS_LEFTY == padAxis::leftY &&
              SDL_CONTROLLER_AXIS_TRIGGERRIGHT == padAxis::rightTrigger);

struct Controllers::Impl {
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        int place = -1;  // -1: waiting for a place
    };
    bool ready = false;
    bool muted = false;
    std::vector<Pad> pads;  // in the order they were connected

    const Pad* at(int place) const {
        for (const Pad& p : pads) {
            if (p.place == place && place >= 0) return &p;
        }
        return nullptr;
    }
    bool taken(int place) const { return at(place) != nullptr; }
    int freePlace() const {
        for (int place = 0; place < places; ++place) {
            if (!taken(place)) return place;
        }
        return -1;
    }
    void stopRumble() {
        for (const Pad& p : pads) {
            if (p.place >= 0) SDL_GameControllerRumble(p.controller, 0, 0, 0);
        }
    }
};

Controllers::Controllers() : impl_(std::make_unique<Impl>()) {}

Controllers::~Controllers() {
    for (const Impl::Pad& p : impl_->pads) SDL_GameControllerClose(p.controller);
    if (impl_->ready) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Controllers::init() {
    if (impl_->ready) return true;
    // Updated by the frame step, not by every event pump: SDL would otherwise poll its
    // hot-plug sockets at each pump and make every wait a millisecond poll.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    impl_->ready = true;
    // SDL itself reads SDL_GAMECONTROLLERCONFIG, whose mappings keep their precedence over
    // the file's.
    if (char* base = SDL_GetBasePath()) {
        const std::string dir = base;
        SDL_free(base);
        for (const std::string& path :
             {dir + "gamecontrollerdb.txt", dir + "../share/varnok/gamecontrollerdb.txt"}) {
            // A missing or unreadable file adds nothing; SDL's own mappings still hold.
            SDL_GameControllerAddMappingsFromFile(path.c_str());
        }
    }
    return true;
}

void Controllers::update() {
    if (impl_->ready) SDL_GameControllerUpdate();
}

void Controllers::added(int deviceIndex) {
    if (!impl_->ready || !SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const Impl::Pad& p : impl_->pads) {
        if (p.id == id) return;  // already taken up (SDL may announce a device twice)
    }
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    impl_->pads.push_back({controller, id, impl_->freePlace()});
}

void Controllers::removed(int instanceId) {
    auto& pads = impl_->pads;
    for (auto it = pads.begin(); it != pads.end(); ++it) {
        if (it->id != instanceId) continue;
        const int place = it->place;
        SDL_GameControllerClose(it->controller);
        pads.erase(it);
        // The place goes to the controller that has waited longest.
        if (place >= 0) {
            for (Impl::Pad& p : pads) {
                if (p.place < 0) {
                    p.place = place;
                    break;
                }
            }
        }
        return;
    }
}

bool Controllers::present(int place) const {
    const Impl::Pad* p = impl_->at(place);
    return p && SDL_GameControllerGetAttached(p->controller);
}

PlayerControls Controllers::held(int place) const {
    PlayerControls held{};
    const Impl::Pad* p = impl_->at(place);
    // A controller pulled out but not yet reported as removed holds nothing.
    if (!p || !SDL_GameControllerGetAttached(p->controller)) return held;
    SDL_GameController* c = p->controller;
    for (const PadBinding& b : padBindings) {
        const auto button = static_cast<SDL_GameControllerButton>(b.button);
        const int axis =
            b.direction * SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(b.axis));
        held[indexOf(b.control)] =
            axis >= padAxisThreshold || SDL_GameControllerGetButton(c, button) != 0;
    }
    return held;
}

void Controllers::rumble(int place, std::uint16_t strength, std::uint32_t millis) {
    const Impl::Pad* p = impl_->at(place);
    if (!p || impl_->muted || !SDL_GameControllerHasRumble(p->controller)) return;
    SDL_GameControllerRumble(p->controller, strength, strength, millis);
}

void Controllers::setMuted(bool muted) {
    if (muted && !impl_->muted) impl_->stopRumble();
    impl_->muted = muted;
}

}  // namespace varnok
