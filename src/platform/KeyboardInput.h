#pragma once
// The input devices of a step: the keyboard and the game controllers, read into the step's
// Controls through the bindings. Keys and controllers count only while our window has the
// keyboard focus; otherwise nothing is held.

#include <array>

#include "control/Controls.h"

namespace varnok {

class Controllers;
class Display;

class KeyboardInput {
  public:
    explicit KeyboardInput(const Display& display, const Controllers* pads = nullptr)
        : display_(display), pads_(pads) {}
    // The controller in `place` drives player n beside that player's keys; 0: nobody.
    void bindPad(int place, int n);
    // What the keys and the bound controllers hold now.
    Controls read() const;

  private:
    const Display& display_;
    const Controllers* pads_;
    std::array<int, 2> padPlayer_{0, 0};
};

}  // namespace varnok
