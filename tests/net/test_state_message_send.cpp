/*
 * Drives sendState with hand-built matches and player lists and captures what it passes to its
 * send callback instead of using a socket. Each table row sets the two players' net flags and the
 * session entries. The test then expects either silence or one message, addressed to the second
 * entry and byte for byte what encodeState gives for the same match.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/StateMessage.h"

namespace varnok {
namespace {

struct Sent {
    std::uint32_t to;
    std::vector<std::uint8_t> bytes;
};

std::vector<Sent> runTimer(const MatchState& match, const std::vector<SessionPlayer>& players) {
    std::vector<Sent> sent;
    sendState(match, Pairing{}, players,
              [&](std::uint32_t to, const std::uint8_t* data, std::size_t size) {
                  // Copies the bytes, since the pointer need not stay valid once the callback
                  // returns.
                  sent.push_back({to, std::vector<std::uint8_t>(data, data + size)});
              });
    return sent;
}

const SessionPlayer own{0x1111, "here", false};
const SessionPlayer other{0x2222, "there", true};

struct TimerCase {
    const char* what;
    bool net1, net2;
    std::vector<SessionPlayer> players;
    bool sends;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in TimerCase's namespace.
void PrintTo(const TimerCase& c, std::ostream* os) {
    *os << c.what;
}

class RnetTimer : public ::testing::TestWithParam<TimerCase> {};

TEST_P(RnetTimer, SendsOneStateToTheSecondEntryOnlyInANetworkGame) {
    const TimerCase& c = GetParam();
    MatchState match;
    match.player(1).net = c.net1;
    match.player(2).net = c.net2;
    match.player(1).x = 321.5;
    match.player(2).life = 37;
    const auto sent = runTimer(match, c.players);
    if (!c.sends) {
        EXPECT_TRUE(sent.empty());
        // Leaves before players[1] is read, which the rows with fewer than two entries lack; a row
        // that sends needs at least two.
        return;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, c.players[1].id);
    const StateMessage expected = encodeState(match);
    EXPECT_EQ(sent[0].bytes, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RnetTimer,
    ::testing::Values(TimerCase{"no net player", false, false, {own, other}, false},
                      TimerCase{"no entries", false, true, {}, false},
                      TimerCase{"only this machine", false, true, {own}, false},
                      TimerCase{"only this machine, player 1 net", true, false, {own}, false},
                      TimerCase{"player 2 net", false, true, {own, other}, true},
                      TimerCase{"player 1 net", true, false, {own, other}, true},
                      // The second entry is the target whatever the entries' ids.
                      TimerCase{"ids reversed", false, true, {other, own}, true}),
    [](const auto& info) {
        // Test names must be unique and alphanumeric here, so "no net player" becomes
        // "no_net_player".
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
}  // namespace varnok
