#pragma once
// The other machine's tank and shell on this machine, and the numbers that name shots and
// hits across the link: what a received message's stamp says, and where the other tank and
// shell are by now.

#include <cstdint>

#include "match/Pairing.h"
#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// What a state message says beyond the state: the sender's step, the last of the
// receiver's steps it had heard (0: none yet), its shot's number, and the last of the
// receiver's shots that struck the sender's tank (0: none yet).
struct StateStamp {
    std::uint16_t step = 0;
    std::uint16_t echo = 0;
    std::uint16_t shot = 0;
    std::uint16_t struck = 0;
};

// The stamp this machine's next message carries.
StateStamp ownStamp(const Pairing& pairing);

// Takes a received stamp's steps. False for a message no newer than the last one taken
// (repeated or overtaken): such a message is ignored whole, since the newer one holds all
// it could say.
bool hearStamp(Pairing& pairing, const StateStamp& stamp);

// The other machine's step count by now, as this machine reckons it.
std::int64_t otherNow(const Pairing& pairing);

// The other tank's place, heading and speed from a message: drawn where it is by now; a
// place far from the drawn one (a first message, a new place after a destruction) is
// taken at once, a near one is followed over a few frames.
void takeOtherTank(MatchState& match, Pairing& pairing, const Tank& received);

// The other machine's shell numbered `shot` from a message, as its tank's power now is.
// A shot that struck here stays out of flight; a shell's last moves before a new shot, or
// before it leaves flight there, are made here with their hit tests first; a shell is shown
// where it is by now, its hit tests made along the way.
void takeOtherShell(MatchState& match, Pairing& pairing, const Shell& received, std::uint16_t shot,
                    SoundOut& sound, Random& rnd);

// The other machine says this machine's shot `struck` hit its tank: that shell leaves
// flight here, and the hit sounds unless this machine already saw it.
void takeStrikeReport(MatchState& match, Pairing& pairing, std::uint16_t struck, SoundOut& sound);

// This machine's shell against the other tank's drawn copy, at the hit test of each step:
// held while the other machine's verdict is awaited, then caught up with its flight.
void watchOwnShell(MatchState& match, Pairing& pairing);

// The paired parts of a frame step: before the moves, a shell fired since the last step gets
// the next number; after the collisions, the step count, the other shell's step and the
// drawn other tank's correction.
void numberOwnShot(const MatchState& match, Pairing& pairing);
void followOther(MatchState& match, Pairing& pairing);

}  // namespace varnok
