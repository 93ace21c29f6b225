#pragma once

#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// Fires player n's shell unless it is still in flight.
void mkfire(MatchState& st, SoundOut& sound, int n);
// The seven hit, ram and pick-up tests of one frame, in their order.
void collisions(MatchState& st, SoundOut& sound, Random& rnd);

}  // namespace varnok
