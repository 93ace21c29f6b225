#pragma once

#include "match/Pairing.h"
#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// A shell hits a tank nearer than this; the tanks ram below the second.
inline constexpr std::int32_t hitDistance = 14;
inline constexpr std::int32_t ramDistance = 12;
// The life a shell's hit takes.
inline constexpr std::int32_t hitDamage = 10;

// Whether the tank is close enough to the bonus to take it (16 or less).
bool liesOnBonus(const Tank& tank, BonusPlace bonus);
// Fires player n's shell unless it is still in flight.
void fire(MatchState& match, SoundOut& sound, int n);
// Shell of `shooter` against tank `target`: damage, destruction and score; with a pairing,
// only the target's machine decides the hit.
void shellHit(MatchState& match, SoundOut& sound, Random& rnd, Pairing* pairing, int shooter,
              int target);
// The seven hit, ram and pick-up tests of one frame, in their order. With a pairing that
// holds both players, only what this machine decides is decided here.
void collisions(MatchState& match, SoundOut& sound, Random& rnd, Pairing* pairing = nullptr);

}  // namespace varnok
