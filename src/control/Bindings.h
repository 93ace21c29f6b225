#pragma once
// Which keys and controller inputs give which control. Keys are SDL scancode numbers, which
// are the USB HID keyboard usages and so name physical keys whatever the layout; controller
// inputs are SDL's game-controller button and axis numbers. The input devices in platform
// read these tables; nothing else spells a key.

#include <array>

#include "control/Controls.h"

namespace varnok {

struct KeyBinding {
    int player;
    Control control;
    std::array<int, 2> scancodes;  // 0: none
};

namespace scancode {
inline constexpr int a = 4, d = 7, s = 22, w = 26;
inline constexpr int returnKey = 40, escape = 41, space = 44;
inline constexpr int right = 79, left = 80, down = 81, up = 82;
inline constexpr int keypadEnter = 88;
}  // namespace scancode

// Player 1 at W S A D and Space, player 2 at the arrows and Enter (either Enter key).
inline constexpr std::array<KeyBinding, 10> keyBindings{{
    {1, Control::forward, {scancode::w, 0}},
    {1, Control::back, {scancode::s, 0}},
    {1, Control::turnLeft, {scancode::a, 0}},
    {1, Control::turnRight, {scancode::d, 0}},
    {1, Control::fire, {scancode::space, 0}},
    {2, Control::forward, {scancode::up, 0}},
    {2, Control::back, {scancode::down, 0}},
    {2, Control::turnLeft, {scancode::left, 0}},
    {2, Control::turnRight, {scancode::right, 0}},
    {2, Control::fire, {scancode::returnKey, scancode::keypadEnter}},
}};

namespace padButton {
inline constexpr int south = 0, back = 4;
inline constexpr int dpadUp = 11, dpadDown = 12, dpadLeft = 13, dpadRight = 14;
}  // namespace padButton

namespace padAxis {
inline constexpr int leftX = 0, leftY = 1, rightTrigger = 5;
}  // namespace padAxis

// A controller control is held by its button, or by its axis pushed past the threshold in
// its direction (-1 or +1).
struct PadBinding {
    Control control;
    int button;
    int axis;
    int direction;
};

// A stick or trigger counts as pushed past half its travel, so a resting or worn stick
// never drives.
inline constexpr int padAxisThreshold = 16384;

// The stick or the pad drives; the south button or the right trigger fires.
inline constexpr std::array<PadBinding, controlCount> padBindings{{
    {Control::forward, padButton::dpadUp, padAxis::leftY, -1},
    {Control::back, padButton::dpadDown, padAxis::leftY, +1},
    {Control::turnLeft, padButton::dpadLeft, padAxis::leftX, -1},
    {Control::turnRight, padButton::dpadRight, padAxis::leftX, +1},
    {Control::fire, padButton::south, padAxis::rightTrigger, +1},
}};

// Esc on the keyboard and Back on a controller end the match.
inline constexpr int endMatchScancode = scancode::escape;
inline constexpr int endMatchPadButton = padButton::back;

}  // namespace varnok
