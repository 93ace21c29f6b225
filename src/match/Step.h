#pragma once

#include "match/Pairing.h"
#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// The movement part of a frame step, after the keyboard has been read: both tanks,
// both shells, collisions, and the weapon bonus spin. Between two messages the other
// machine's tank and shell move on by their last received speed and heading, and the drawn
// other tank follows where its messages say it is by now.
// One step of a tank by its speed and heading, held inside the arena.
void moveTank(Tank& t);
// One step of a shell fired by a tank of that power; out of flight (x 0) once it leaves.
void moveShell(Shell& s, std::int32_t hasWeaponBonus);

void moveStep(MatchState& match, SoundOut& sound, Random& rnd, Pairing* pairing = nullptr);

// The first values of a match at start-up: headings, scores, lives, both bonuses,
// the tanks' starting places, no shells out, spin 0.
void firstValues(MatchState& match, Random& rnd);

}  // namespace varnok
