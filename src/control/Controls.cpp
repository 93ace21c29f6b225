/*
 * Maps player numbers 1 and 2 to slots 0 and 1 behind one range check, which reading, holding and
 * merging all pass through.
 */
#include "control/Controls.h"

#include <stdexcept>
#include <string>

namespace varnok {

PlayerControls& Controls::player(int n) {
    if (n != 1 && n != 2) throw std::out_of_range("no player " + std::to_string(n));
    return players[static_cast<std::size_t>(n - 1)];
}

const PlayerControls& Controls::player(int n) const {
    // The shared lookup modifies nothing, so casting const away only reuses its check.
    return const_cast<Controls&>(*this).player(n);
}

void Controls::add(int n, const PlayerControls& more) {
    PlayerControls& held = player(n);
    for (std::size_t i = 0; i < controlCount; ++i) held[i] = held[i] || more[i];
}

}  // namespace varnok
