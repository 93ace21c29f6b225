#pragma once

#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// One tick of the computer opponent at `level`: decides player 1, then player 2, for each
// that is not human, writing speed and heading and firing through fire.
void computerTick(MatchState& match, std::int32_t level, SoundOut& sound);

// The computer's level for an interval of its timer in milliseconds.
std::int32_t computerLevelFor(std::uint32_t intervalMs);

}  // namespace varnok
