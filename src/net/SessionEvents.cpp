#include "net/SessionEvents.h"

#include "match/Geometry.h"
#include "match/Names.h"

namespace varnok {

void playerJoined(MatchState& match, const std::vector<SessionPlayer>& players, int own,
                  Random& rnd) {
    if (players.size() < 2) return;
    for (int n = 1; n <= 2; ++n) {
        Tank& p = match.player(n);
        // The list holds this machine's player first; each name goes to the player it drives.
        const std::size_t entry = n == own ? 0 : 1;
        p.name = latin1FromUtf8(players[entry].name, maxNameLength);
        p.score = 0;
        p.life = 100;
        // The other machine places its own tank; it is shown once its first message comes.
        p.shown = n == own;
    }
    respawn(match, 1, rnd);
    respawn(match, 2, rnd);
}

void playerLeft(MatchState& match, const std::function<void()>& logResult) {
    match.player(1).shown = match.player(2).shown = true;  // alone again: this machine shows both
    logResult();
    match.player(1).name = "---------";
    match.player(2).name = "---------";
}

void sessionLost(const std::function<void()>& logResult, const std::function<void()>& quit) {
    logResult();
    quit();
}

}  // namespace varnok
