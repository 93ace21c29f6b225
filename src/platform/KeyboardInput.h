#pragma once
// The 36 input states, fed by the keyboard. Keys count only while our window has the
// keyboard focus; otherwise every state reads off.

#include <array>
#include <cstdint>

#include "match/Ports.h"

namespace varnok {

class Display;

class KeyboardInput : public InputStates {
  public:
    explicit KeyboardInput(const Display& display) : display_(display) {}
    void update() override;
    bool on(int i) const override { return i >= 0 && i < 36 && states_[i]; }

    // Up to three Windows virtual-key codes for each input state (0: none).
    static const std::array<std::array<std::int32_t, 3>, 36>& assigns();

  private:
    const Display& display_;
    std::array<bool, 36> states_{};
};

}  // namespace varnok
