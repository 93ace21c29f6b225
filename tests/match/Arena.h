#pragma once
// A small fixture: a match with both tanks placed, full life, no shells, bonuses far away.

#include "match/State.h"

namespace varnok::testing {

inline MatchState arenaWith(double x1, double y1, double x2, double y2) {
    MatchState st;
    for (int n : {1, 2}) {
        Tank& p = st.player(n);
        p.life = 100;
        p.human = true;
    }
    st.player(1).x = x1;
    st.player(1).y = y1;
    st.player(2).x = x2;
    st.player(2).y = y2;
    // Bonuses parked where no tank of a test goes.
    st.weaponBonus.x = 600;
    st.weaponBonus.y = 120;
    st.repairBonus.x = 30;
    st.repairBonus.y = 460;
    return st;
}

}  // namespace varnok::testing
