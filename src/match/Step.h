#pragma once

#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// The movement part of a frame step, after the keyboard has been read: both tanks,
// both shells, collisions, and the weapon bonus spin.
void moveStep(MatchState& st, SoundOut& sound, Random& rnd);

// The first values of a match at start-up: headings, scores, lives, both bonuses,
// the tanks' starting places, no shells out, spin 0.
void firstValues(MatchState& st, Random& rnd);

}  // namespace varnok
