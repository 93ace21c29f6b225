#pragma once
// A small fixture: a match with both tanks placed, full life, no shells, bonuses far away.

#include "match/State.h"

namespace varnok::testing {

inline MatchState arenaWith(double x1, double y1, double x2, double y2) {
    MatchState st;
    for (int n : {1, 2}) {
        TPlayerState& p = st.player(n);
        p.life = 100;
        p.human = true;
    }
    st.player(1).x = x1;
    st.player(1).y = y1;
    st.player(2).x = x2;
    st.player(2).y = y2;
    // Bonuses parked where no tank of a test goes.
    st.b1x = 600;
    st.b1y = 120;
    st.b2x = 30;
    st.b2y = 460;
    return st;
}

}  // namespace varnok::testing
