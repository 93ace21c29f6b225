#include "platform/KeyboardInput.h"

#include <SDL2/SDL.h>

#include <vector>

#include "platform/Controllers.h"
#include "platform/Display.h"

namespace varnok {

namespace {

// The physical keys that give a Windows virtual-key code. Arrows are the dedicated keys
// only; both Enter keys give Enter.
std::vector<SDL_Scancode> scancodesFor(std::int32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return {static_cast<SDL_Scancode>(SDL_SCANCODE_A + (vk - 'A'))};
    if (vk >= '1' && vk <= '9') return {static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (vk - '1'))};
    if (vk >= 0x70 && vk <= 0x7B) {  // F1 .. F12
        return {static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (vk - 0x70))};
    }
    switch (vk) {
        case '0':
            return {SDL_SCANCODE_0};
        case 0x08:
            return {SDL_SCANCODE_BACKSPACE};
        case 0x09:
            return {SDL_SCANCODE_TAB};
        case 0x0D:
            return {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER};
        case 0x10:
            return {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT};
        case 0x11:
            return {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL};
        case 0x12:
            return {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT};
        case 0x1B:
            return {SDL_SCANCODE_ESCAPE};
        case 0x20:
            return {SDL_SCANCODE_SPACE};
        case 0x21:
            return {SDL_SCANCODE_PAGEUP};
        case 0x22:
            return {SDL_SCANCODE_PAGEDOWN};
        case 0x23:
            return {SDL_SCANCODE_END};
        case 0x24:
            return {SDL_SCANCODE_HOME};
        case 0x25:
            return {SDL_SCANCODE_LEFT};
        case 0x26:
            return {SDL_SCANCODE_UP};
        case 0x27:
            return {SDL_SCANCODE_RIGHT};
        case 0x28:
            return {SDL_SCANCODE_DOWN};
        case 0x2D:
            return {SDL_SCANCODE_INSERT};
        case 0x2E:
            return {SDL_SCANCODE_DELETE};
        case 0xA0:
            return {SDL_SCANCODE_LSHIFT};
        case 0xA1:
            return {SDL_SCANCODE_RSHIFT};
        case 0xA2:
            return {SDL_SCANCODE_LCTRL};
        case 0xA3:
            return {SDL_SCANCODE_RCTRL};
        default:
            return {};
    }
}

// Each input state's scancodes, built once from the bindings.
const std::array<std::vector<SDL_Scancode>, 36>& bound() {
    static const auto table = [] {
        std::array<std::vector<SDL_Scancode>, 36> t;
        const auto& a = KeyboardInput::assigns();
        for (std::size_t i = 0; i < a.size(); ++i) {
            for (std::int32_t vk : a[i]) {
                if (vk < 1 || vk > 255) continue;  // only codes 1..255 name a key
                for (SDL_Scancode sc : scancodesFor(vk)) t[i].push_back(sc);
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

const std::array<std::array<std::int32_t, 3>, 36>& KeyboardInput::assigns() {
    static const std::array<std::array<std::int32_t, 3>, 36> table = {{
        {0x57, 0, 0},  // 0: W, player 1 forward
        {0x53, 0, 0},  // 1: S, back
        {0x41, 0, 0},  // 2: A, turn left
        {0x44, 0, 0},  // 3: D, turn right
        {0x20, 0, 0},  // 4: Space, fire
        {0x26, 0, 0},  // 5: Up, player 2 forward
        {0x28, 0, 0},  // 6: Down, back
        {0x25, 0, 0},  // 7: Left, turn left
        {0x27, 0, 0},  // 8: Right, turn right
        {0x0D, 0, 0},  // 9: Enter, fire
    }};
    return table;
}

static_assert(Controllers::places == 2, "one binding per controller place");

void KeyboardInput::bindPad(int place, int first) {
    if (place < 0 || place >= static_cast<int>(padFirst_.size())) return;
    padFirst_[static_cast<std::size_t>(place)] = first >= 0 && first + 5 <= 36 ? first : -1;
}

void KeyboardInput::update() {
    states_.fill(false);
    // Keys count only while our window has the keyboard.
    if (!display_.active()) return;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    if (keys) {
        const auto& table = bound();
        for (std::size_t i = 0; i < table.size(); ++i) {
            for (SDL_Scancode sc : table[i]) {
                if (sc < count && keys[sc]) {
                    states_[i] = true;
                    break;
                }
            }
        }
    }
    if (!pads_) return;
    // A controller holds the same states as its player's keys, so the same keyboard step
    // reads both.
    for (std::size_t place = 0; place < padFirst_.size(); ++place) {
        const int first = padFirst_[place];
        if (first < 0) continue;
        const std::array<bool, 5> held = pads_->held(static_cast<int>(place));
        for (std::size_t k = 0; k < held.size(); ++k) {
            if (held[k]) states_[static_cast<std::size_t>(first) + k] = true;
        }
    }
}

}  // namespace varnok
