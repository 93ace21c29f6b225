#pragma once
// Controls written the short way tests script them: by place in the key table, player 1's
// five (W S A D Space = 0..4), then player 2's (Up Down Left Right Enter = 5..9).

#include <initializer_list>

#include "control/Controls.h"

namespace varnok::testing {

inline void setHeld(Controls& controls, int place, bool held) {
    const auto p = static_cast<std::size_t>(place);
    controls.player(static_cast<int>(p / controlCount) + 1).at(p % controlCount) = held;
}

template <class Places = std::initializer_list<int>>
Controls heldAt(const Places& places) {
    Controls controls;
    for (int place : places) setHeld(controls, place, true);
    return controls;
}

inline Controls heldAt(std::initializer_list<int> places) {
    return heldAt<std::initializer_list<int>>(places);
}

}  // namespace varnok::testing
