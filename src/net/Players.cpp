/*
 * Carries session changes into the match: two players present means names, score 0, life 100 and a
 * respawn for both, and a departure blanks both names.
 */
#include "net/Players.h"

#include "match/Geometry.h"
#include "match/Names.h"

namespace varnok {

void dpAddPlayer(MatchState& st, const std::vector<SessionPlayer>& players, Random& rnd) {
    if (players.size() < 2) return;
    for (int n = 1; n <= 2; ++n) {
        TPlayerState& p = st.player(n);
        // Player n is entry n - 1, hence the check for two entries.
        p.name = latin1FromUtf8(players[static_cast<std::size_t>(n - 1)].name, maxNameLength);
        p.score = 0;
        p.life = 100;
    }
    respawn1(st, rnd);
    respawn2(st, rnd);
}

void dpDeletePlayer(MatchState& st, const std::function<void()>& writelog) {
    // Logged first, while the names still stand.
    writelog();
    st.player(1).name = "---------";
    st.player(2).name = "---------";
}

void dpSessionLost(const std::function<void()>& writelog, const std::function<void()>& quit) {
    writelog();
    quit();
}

}  // namespace varnok
