#pragma once

#include "match/Pairing.h"
#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// A tank takes a bonus at this distance or less.
inline constexpr std::int32_t pickUpDistance = 16;

// Fires player n's shell unless it is still in flight.
void fire(MatchState& st, SoundOut& sound, int n);
// The seven hit, ram and pick-up tests of one frame, in their order. With a pairing that
// holds both players, only what this machine decides is decided here.
void collisions(MatchState& st, SoundOut& sound, Random& rnd, Pairing* pairing = nullptr);

}  // namespace varnok
