#pragma once

#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// One tick of the computer opponent: decides player 1, then player 2, for each that is
// not human, writing spd and ang and firing through mkfire.
void aiTick(MatchState& st, SoundOut& sound);

// ailevel for an interval of the ai timer in milliseconds.
std::int32_t aiLevelFor(std::uint32_t intervalMs);

}  // namespace varnok
