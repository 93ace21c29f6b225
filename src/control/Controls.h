#pragma once
// The controls of one step: what each player holds, from whichever device drives them.

#include <array>
#include <cstddef>

namespace varnok {

// The five controls of each player.
enum class Control : std::size_t { forward, back, turnLeft, turnRight, fire };
inline constexpr std::size_t controlCount = 5;

constexpr std::size_t indexOf(Control c) {
    return static_cast<std::size_t>(c);
}

// One player's controls held in a step, indexed by indexOf(Control).
using PlayerControls = std::array<bool, controlCount>;

struct Controls {
    std::array<PlayerControls, 2> players{};

    // Player numbers are 1 and 2; anything else is a programming error and throws.
    PlayerControls& player(int n);
    const PlayerControls& player(int n) const;
    bool held(int n, Control c) const { return player(n)[indexOf(c)]; }
    void hold(int n, Control c) { player(n)[indexOf(c)] = true; }
    // Adds what another device holds for player n: a control held on either counts.
    void add(int n, const PlayerControls& more);

    bool operator==(const Controls&) const = default;
};

}  // namespace varnok
