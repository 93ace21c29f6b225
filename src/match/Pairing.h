#pragma once
// What one machine of a paired network game decides, and what it remembers of the other's.
//
// Each machine decides about its own player alone: its tank, its shell, the hits its tank
// takes, its life and power, and the other player's score (a destruction scores for the
// other side). The hosting machine alone places the bonuses. So neither machine ever moves
// its own tank from a message, and the pace never depends on the link's delay.

#include <cstdint>

#include "match/Claims.h"

namespace varnok {

struct Pairing {
    // The player this machine drives while the session holds both players; 0 otherwise,
    // and then this machine decides everything, as in a game on one machine.
    int own = 0;
    bool hosting = false;

    // Shots and hits are named, never guessed from a track. Steps and shot numbers travel
    // as 16-bit counters that wrap; only their differences are read.
    //
    // This machine's frame steps since the join, and the number of its last shot (0: none
    // yet); its shell has that number while `ownShellNumbered` holds.
    std::int64_t steps = 0;
    std::uint16_t ownShot = 0;
    bool ownShellNumbered = false;
    // The last of this machine's shots the other machine said struck its tank.
    std::uint16_t ownShotReported = 0;
    // The last of this machine's steps the other machine had heard, by its newest message.
    std::int64_t heardBack = 0;
    // This machine's shell against the other tank's drawn copy, which may be off the tank by
    // as far as the tank goes over the message's age: once the shell comes within reach of
    // the copy it is drawn held where it came nearest, until the other machine has tested
    // it past the last step it was within reach (`ownNearUntil`, the step its message
    // carries). A strike ends it there; no strike lets it catch up with its flight. Each
    // shell is held once.
    enum class OwnShell { flying, held, catching, passed } ownShell = OwnShell::flying;
    std::int64_t ownNearUntil = 0;
    double ownNearest = 0;

    // The other machine's newest message: its step (unwrapped), and how far its step count
    // runs ahead of ours by now (its steps since the message, from the round trip that the
    // echoed steps measure), smoothed.
    bool heard = false;
    std::int64_t otherStep = 0;
    double otherAhead = 0;
    // The other machine's shell on this machine: its number, the other machine's step it
    // stands for, and the last of its shots that struck this machine's tank (it counts once,
    // and stays out of flight here whatever later messages show).
    std::uint16_t otherShot = 0;
    std::int64_t otherShellAt = 0;
    std::uint16_t struckBy = 0;
    // Where the other tank is by now, as its last message and its speed and heading tell;
    // the drawn tank follows it over a few frames.
    bool otherAimed = false;
    double otherAimX = 0, otherAimY = 0;

    // The joining machine takes each placement of a bonus once; the hosting machine then
    // sees the tank there and places that bonus anew.
    struct Placement {
        bool active = false;
        std::int32_t x = 0, y = 0;
    } weaponTaken, repairTaken;
    // The joining machine has the hosting machine's placements (its own first placements
    // are never shown to the other side, so nothing can be taken from them).
    bool bonusesKnown = false;
    // A join places both tanks anew; the joining machine places its own once the hosting
    // machine's first message shows where the host's tank stands, so that the two never
    // start within a ram of each other.
    bool ownPlaced = false;
    // What the other machine's messages have been allowed to claim so far.
    ClaimState claims;

    bool paired() const { return own == 1 || own == 2; }
    int other() const { return 3 - own; }
    // A new pairing: this machine drives `ownPlayer`; everything remembered is forgotten.
    void start(int ownPlayer, bool host) {
        *this = Pairing{};
        own = ownPlayer;
        hosting = host;
    }
    void stop() { *this = Pairing{}; }
};

}  // namespace varnok
