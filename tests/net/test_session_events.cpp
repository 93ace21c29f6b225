/*
 * Checks what joining, leaving and losing a session do to the MatchState and in which order the
 * callbacks run. Each test starts from the same half-played match or from plain callbacks, calls
 * one event function directly and looks at what changed and what was kept. No session or transport
 * is involved; the player lists are written by hand, with the machine's own player first.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "match/Geometry.h"
#include "net/SessionEvents.h"

namespace varnok {
namespace {

// Replays a fixed sequence of draws, so two runs place the tanks the same way.
class ScriptedRandom : public Random {
  public:
    std::int32_t random(std::int32_t n) override {
        // The nth draw is (n-th counter value * 7919) % n's argument: for random(100) the first
        // three are 19, 38 and 57. The argument must be above zero, as it is the divisor.
        return static_cast<std::int32_t>((next_++ * 7919u) % n);
    }

  private:
    std::uint32_t next_ = 1;
};

// A match in progress whose names, scores and headings differ per player, for example scores 5 and
// 10 and headings 17 and 34. Values left in place, reset or swapped can therefore be told apart.
MatchState midMatch() {
    MatchState match;
    for (int n = 1; n <= 2; ++n) {
        match.player(n).name = "old" + std::to_string(n);
        match.player(n).score = 5 * n;
        match.player(n).life = 30;
        match.player(n).x = 100;
        match.player(n).y = 200;
        match.player(n).heading = 17 * n;
    }
    match.player(1).hasWeaponBonus = 1;
    return match;
}

TEST(SessionEvents, PlayerJoinedWithOnePlayerChangesNothing) {
    MatchState match = midMatch();
    ScriptedRandom rnd;
    // The 1 is the player this machine drives. With only its own entry listed there is no opponent
    // yet, so the match stays as it was.
    playerJoined(match, {{1, "Me", false}}, 1, rnd);
    EXPECT_EQ(match.player(1).name, "old1");
    EXPECT_EQ(match.player(2).score, 10);
    EXPECT_EQ(match.player(1).life, 30);
    EXPECT_EQ(match.player(1).x, 100);
}

TEST(SessionEvents, PlayerJoinedResetsTheMatchForBoth) {
    MatchState match = midMatch();
    ScriptedRandom rnd;
    std::vector<SessionPlayer> list = {{7, "Jürgen", false},
                                       {9, "A name of twenty-five chars", true}};
    playerJoined(match, list, 1, rnd);

    // Works out the expected places by replaying the draws from a fresh ScriptedRandom. They agree
    // only if playerJoined respawns player 1 before player 2 and draws nothing else first.
    MatchState expected = midMatch();
    ScriptedRandom same;
    respawn(expected, 1, same);
    respawn(expected, 2, same);

    EXPECT_EQ(match.player(1).name, "J\xFCrgen");  // this machine's player, in Latin-1
    // Names are cut to 20 characters, which here ends in the middle of "twenty-five".
    EXPECT_EQ(match.player(2).name, "A name of twenty-fiv");
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(match.player(n).score, 0);
        EXPECT_EQ(match.player(n).life, 100);
        EXPECT_EQ(match.player(n).x, expected.player(n).x);
        EXPECT_EQ(match.player(n).y, expected.player(n).y);
        EXPECT_EQ(match.player(n).heading, 17 * n);  // headings stay
    }
    EXPECT_EQ(match.player(1).hasWeaponBonus, 1);  // a weapon bonus taken before the join stays
}

// Each machine's list holds its own player first; both machines put each name in the place
// of the player it drives, so both hold the same names beside the same scores.
TEST(SessionEvents, EachNameGoesToThePlayerItDrivesOnBothMachines) {
    const SessionPlayer host{7, "Host", false}, guest{9, "Guest", true};
    struct Case {
        const char* what;
        int hostDrives;
    };
    for (const Case c : {Case{"host on red", 1}, Case{"host on blue", 2}}) {
        MatchState onHost = midMatch(), onGuest = midMatch();
        ScriptedRandom rnd;
        playerJoined(onHost, {host, guest}, c.hostDrives, rnd);
        // 3 - hostDrives gives the other player, 2 for 1 and 1 for 2. The remote flags are the
        // same in both calls, so it is the order of the list that decides which name goes to the
        // driven player.
        playerJoined(onGuest, {guest, host}, 3 - c.hostDrives, rnd);
        for (const MatchState* match : {&onHost, &onGuest}) {
            EXPECT_EQ(match->player(c.hostDrives).name, "Host") << c.what;
            EXPECT_EQ(match->player(3 - c.hostDrives).name, "Guest") << c.what;
        }
        // Each shows only its own tank until the other machine's first message places it.
        EXPECT_TRUE(onHost.player(c.hostDrives).shown);
        EXPECT_FALSE(onHost.player(3 - c.hostDrives).shown);
        EXPECT_TRUE(onGuest.player(3 - c.hostDrives).shown);
        EXPECT_FALSE(onGuest.player(c.hostDrives).shown);
    }
}

TEST(SessionEvents, PlayerLeftLogsUnderTheOldNamesThenBlanksThem) {
    MatchState match = midMatch();
    std::string loggedAs;
    // The callback reads the names while it runs, which proves that they are blanked only after
    // the log is written.
    playerLeft(match, [&] { loggedAs = match.player(1).name + "/" + match.player(2).name; });
    EXPECT_EQ(loggedAs, "old1/old2");
    EXPECT_EQ(match.player(1).name, "---------");
    EXPECT_EQ(match.player(2).name, "---------");
}

TEST(SessionEvents, FailingLogKeepsNamesAndSkipsQuit) {
    MatchState match = midMatch();
    auto failing = [] { throw std::runtime_error("disk full"); };
    // The exception reaches the caller before any name is touched, so the log can still be written
    // under the right names later.
    EXPECT_THROW(playerLeft(match, failing), std::runtime_error);
    EXPECT_EQ(match.player(1).name, "old1");
    EXPECT_EQ(match.player(2).name, "old2");

    bool quit = false;
    // Quitting comes after logging, so a log that throws leaves the quit callback uncalled.
    EXPECT_THROW(sessionLost(failing, [&] { quit = true; }), std::runtime_error);
    EXPECT_FALSE(quit);
}

TEST(SessionEvents, SessionLostLogsThenQuits) {
    std::string order;
    sessionLost([&] { order += "log "; }, [&] { order += "quit"; });
    EXPECT_EQ(order, "log quit");
}

}  // namespace
}  // namespace varnok
