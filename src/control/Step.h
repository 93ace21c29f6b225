#pragma once
// One step of the match in its order. It lives beside the controls it takes; the rules it
// runs are match's.

#include "control/Controls.h"
#include "match/Pairing.h"
#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// The step: this step's controls applied to the players read here, then both tanks, both
// shells, collisions and the bonus spin. The computer's decisions are taken before, at
// their own times.
void stepMatch(MatchState& match, const Controls& controls, SoundOut& sound, Random& rnd,
               Pairing* pairing = nullptr);

}  // namespace varnok
