#pragma once
// The 36 input states, fed by the keyboard and by the game controllers bound to them. Keys
// and controllers count only while our window has the keyboard focus; otherwise every state
// reads off.

#include <array>
#include <cstdint>

#include "match/Ports.h"

namespace varnok {

class Controllers;
class Display;

class KeyboardInput : public InputStates {
  public:
    explicit KeyboardInput(const Display& display, const Controllers* pads = nullptr)
        : display_(display), pads_(pads) {}
    void update() override;
    // The controller in `place` holds the five input states from `first` on (forward, back,
    // left, right, fire) beside their keys; -1: it feeds none.
    void bindPad(int place, int first);
    bool on(int i) const override { return i >= 0 && i < 36 && states_[i]; }

    // Up to three Windows virtual-key codes for each input state (0: none).
    static const std::array<std::array<std::int32_t, 3>, 36>& assigns();

  private:
    const Display& display_;
    const Controllers* pads_;
    std::array<int, 2> padFirst_{-1, -1};
    std::array<bool, 36> states_{};
};

}  // namespace varnok
