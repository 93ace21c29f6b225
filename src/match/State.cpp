/*
 * Finds a player's tank or shell by player number, through one shared check that throws before
 * either array is indexed.
 */
#include "match/State.h"

#include <stdexcept>

namespace varnok {

namespace {
std::size_t slot(int n) {
    if (n != 1 && n != 2) throw std::out_of_range("player number must be 1 or 2");
    // Player 1 is at index 0.
    return static_cast<std::size_t>(n - 1);
}
}  // namespace

Tank& MatchState::player(int n) {
    return players[slot(n)];
}
const Tank& MatchState::player(int n) const {
    return players[slot(n)];
}
Shell& MatchState::shell(int n) {
    return shells[slot(n)];
}
const Shell& MatchState::shell(int n) const {
    return shells[slot(n)];
}

}  // namespace varnok
