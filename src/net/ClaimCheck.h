#pragma once
// The receiver's checks: a state message may claim only what the other machine's controls
// and the rules could have brought about since its last claim that was taken.

#include <cstdint>

#include "match/Pairing.h"
#include "match/Remote.h"
#include "match/State.h"

namespace varnok {

// Which parts of a message are taken; a refused part stays as this machine shows it.
struct ClaimVerdict {
    bool tank = true;
    bool shell = true;
    bool score = true;
    // The first refusal's reason, for the note: "tank moved %g px in %g steps" and the like.
    const char* why = nullptr;
    double a = 0, b = 0;
    bool refused() const { return !tank || !shell || !score; }
};

// Checks the other machine's claims in `received` (a decoded message whose stamp has been
// taken: `pairing.otherStep` is its step) against what this machine took before, in `match`
// as it stands, and remembers what is taken. Call before the message changes `match`.
ClaimVerdict checkClaims(Pairing& pairing, const MatchState& match, const MatchState& received,
                         const StateStamp& stamp);

// Whether a new shell at (x, y) with heading `heading` can have left a gun at (gx, gy), heading
// `gunAng`, from `moves` to 1 moves ago, while that tank moved on from the gun by `drift`
// px a move (and `extra` px more) and the shell flew `slowest`..`fastest` px a move.
bool leftGun(double x, double y, std::int32_t heading, double gx, double gy, std::int32_t gunAng,
             std::int64_t moves, double extra, double slowest, double fastest);

}  // namespace varnok
