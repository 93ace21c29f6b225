#pragma once
// The session handlers: a player joined, the other player left, the session was lost.

#include <functional>
#include <vector>

#include "match/Ports.h"
#include "match/State.h"
#include "net/SessionPlayer.h"

namespace varnok {

// With both players in the list (this machine's first): each player's name is that of
// whoever drives it (this machine drives `own`), scores 0, lives 100, both tanks placed
// anew, the other one not shown until its machine's first message. Fewer than two
// players: nothing.
void playerJoined(MatchState& match, const std::vector<SessionPlayer>& players, int own,
                  Random& rnd);
// Logs the match, then blanks both names. A throwing logResult leaves the names as they are.
void playerLeft(MatchState& match, const std::function<void()>& logResult);
// Logs the match, then asks the program to end. A throwing logResult skips the quit.
void sessionLost(const std::function<void()>& logResult, const std::function<void()>& quit);

}  // namespace varnok
