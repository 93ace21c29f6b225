#pragma once
// A small fixture: a match with both tanks placed, full life, no shells, bonuses far away.

#include "match/State.h"

namespace varnok::testing {

inline MatchState arenaWith(double x1, double y1, double x2, double y2) {
    MatchState match;
    for (int n : {1, 2}) {
        Tank& p = match.player(n);
        p.life = 100;
        p.human = true;
    }
    match.player(1).x = x1;
    match.player(1).y = y1;
    match.player(2).x = x2;
    match.player(2).y = y2;
    // Bonuses parked where no tank of a test goes.
    match.weaponBonus.x = 600;
    match.weaponBonus.y = 120;
    match.repairBonus.x = 30;
    match.repairBonus.y = 460;
    return match;
}

}  // namespace varnok::testing
