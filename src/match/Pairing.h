#pragma once
// What one machine of a paired network game decides, and what it remembers of the other's.
//
// Each machine decides about its own player alone: its tank, its shell, the hits its tank
// takes, its life and power, and the other player's score (a destruction scores for the
// other side). The hosting machine alone places the bonuses. So neither machine ever moves
// its own tank from a message, and the pace never depends on the link's delay.

#include <cstdint>

namespace varnok {

struct Pairing {
    // The player this machine drives while the session holds both players; 0 otherwise,
    // and then this machine decides everything, as in a game on one machine.
    int own = 0;
    bool hosting = false;

    // The other machine's shell that hit this machine's tank, where and along which heading:
    // it counts once, while the other machine's messages still show it in flight, until it
    // leaves flight or is fired anew.
    struct SpentShell {
        bool active = false;
        double x = 0, y = 0;
        std::int32_t ang = 0;
    } spent;

    // The other machine's shell has left flight there; here it makes one more move and its
    // hit test before it leaves flight too.
    bool otherShellLeaving = false;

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
