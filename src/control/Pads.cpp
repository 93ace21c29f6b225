/*
 * Ties controller places to the tanks driven here and turns changes in life and score into
 * rumbles. The caller keeps the marks between calls: padMarks gives a full set, and rumbleOnHits
 * compares the match with it and brings it up to date. Places are worked out anew on each call, so
 * they follow changes in who is human or net.
 */
#include "control/Pads.h"

namespace varnok {

namespace {

bool readHere(const Tank& p) {
    return p.human && !p.net;
}

}  // namespace

// If only player 2 is read here, place 0 gives 2 and place 1 gives 0.
int padPlayer(const MatchState& match, int place) {
    int seen = 0;
    for (int n = 1; n <= 2; ++n) {
        if (!readHere(match.player(n))) continue;
        if (seen == place) return n;
        ++seen;
    }
    return 0;
}

TankMarks marks(const MatchState& match, int n) {
    return {match.player(n).life, match.player(3 - n).score};
}

std::array<TankMarks, padPlaces> padMarks(const MatchState& match) {
    std::array<TankMarks, padPlaces> all{};
    for (int place = 0; place < padPlaces; ++place) {
        const int n = padPlayer(match, place);
        if (n != 0) all[static_cast<std::size_t>(place)] = marks(match, n);
    }
    return all;
}

void rumbleOnHits(const MatchState& match, std::array<TankMarks, padPlaces>& before,
                  RumbleOut& out) {
    for (int place = 0; place < padPlaces; ++place) {
        const int n = padPlayer(match, place);
        if (n == 0) continue;
        const TankMarks now = marks(match, n);
        // A reference into `before`, so the new marks may be stored only after both comparisons.
        const TankMarks& was = before[static_cast<std::size_t>(place)];
        // A destroyed tank starts again with full life, so the enemy's score tells it apart.
        if (now.enemyScore > was.enemyScore) {
            out.rumble(place, destroyedRumbleStrength, destroyedRumbleMillis);
        } else if (now.life < was.life) {
            out.rumble(place, hitRumbleStrength, hitRumbleMillis);
        }
        before[static_cast<std::size_t>(place)] = now;
    }
}

}  // namespace varnok
