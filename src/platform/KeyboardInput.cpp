/*
 * Gathers what is held at this moment into one Controls value: first the keys through the binding
 * table, then each bound controller, added to the player it drives. The key state is SDL's own
 * array, which changes only as SDL's events are pumped, so that must happen before a read.
 */
#include "platform/KeyboardInput.h"

#include <SDL2/SDL.h>

#include "control/Bindings.h"
#include "platform/Controllers.h"
#include "platform/Display.h"

namespace varnok {

// The bindings name keys by SDL scancode number.
static_assert(SDL_SCANCODE_W == scancode::w && SDL_SCANCODE_S == scancode::s &&
              SDL_SCANCODE_A == scancode::a && SDL_SCANCODE_D == scancode::d &&
              SDL_SCANCODE_SPACE == scancode::space && SDL_SCANCODE_UP == scancode::up &&
              SDL_SCANCODE_DOWN == scancode::down && SDL_SCANCODE_LEFT == scancode::left &&
              SDL_SCANCODE_RIGHT == scancode::right && SDL_SCANCODE_RETURN == scancode::returnKey &&
              SDL_SCANCODE_KP_ENTER == scancode::keypadEnter &&
              SDL_SCANCODE_ESCAPE == scancode::escape);
static_assert(Controllers::places == 2, "one binding per controller place");

// Both places may drive the same player; a place outside the array is ignored, and a player number
// other than 1 or 2 unbinds the place.
void KeyboardInput::bindPad(int place, int n) {
    if (place < 0 || place >= static_cast<int>(padPlayer_.size())) return;
    padPlayer_[static_cast<std::size_t>(place)] = n == 1 || n == 2 ? n : 0;
}

Controls KeyboardInput::read() const {
    Controls controls;
    // Keys count only while our window has the keyboard.
    if (!display_.active()) return controls;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    if (keys) {
        for (const KeyBinding& b : keyBindings) {
            for (int sc : b.scancodes) {
                // Scancode 0 is SDL's unknown key, and the upper bound keeps the lookup inside
                // SDL's array.
                if (sc > 0 && sc < count && keys[sc]) controls.hold(b.player, b.control);
            }
        }
    }
    // Controllers are optional: without them the keys alone make up the result.
    if (!pads_) return controls;
    // A controller holds the same controls as its player's keys.
    for (std::size_t place = 0; place < padPlayer_.size(); ++place) {
        const int n = padPlayer_[place];
        if (n != 0) controls.add(n, pads_->held(static_cast<int>(place)));
    }
    return controls;
}

}  // namespace varnok
