#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "MessageFakes.h"
#include "control/Held.h"
#include "control/Step.h"
#include "match/Step.h"
#include "net/StateMessage.h"

namespace varnok {
namespace {

// One machine of a network game: `remote` is the player driven from the other machine.
// Its own tank stands at (500, 200) pointing down.
MatchState machine(int remote) {
    MatchState match;
    match.player(1).human = match.player(2).human = true;
    match.player(remote).net = true;
    const int own = 3 - remote;
    match.player(own).x = 500;
    match.player(own).y = 200;
    match.player(own).heading = 128;
    for (int n = 1; n <= 2; ++n) match.player(n).life = 100;
    match.weaponBonus.x = 600;
    match.weaponBonus.y = 460;
    match.repairBonus.x = 20;
    match.repairBonus.y = 460;
    return match;
}

// What the other machine sends: its tank heading right at `speed`; its copy of ours stands
// elsewhere and moves at `ownSpd`, which this machine never takes.
StateMessage fromOther(int remote, std::int32_t remoteSpd, std::int32_t ownSpd,
                       std::uint16_t sentStep = 1) {
    MatchState other;
    const int own = 3 - remote;
    other.player(remote) = {};
    other.player(remote).x = 100;
    other.player(remote).y = 300;
    other.player(remote).heading = 64;
    other.player(remote).speed = remoteSpd;
    other.player(own).x = 250;
    other.player(own).y = 350;
    other.player(own).heading = 0;
    other.player(own).speed = ownSpd;
    for (int n = 1; n <= 2; ++n) other.player(n).life = 100;
    // Bonuses far from both tracks.
    other.weaponBonus.x = 600;
    other.weaponBonus.y = 460;
    other.repairBonus.x = 20;
    other.repairBonus.y = 460;
    StateStamp stamp;
    stamp.step = sentStep;
    return encodeState(other, stamp);
}

void frame(MatchState& match, Pairing& pairing, const Controls& keys) {
    testing::QuietSound sound;
    testing::SeededRandom rnd(1);
    stepMatch(match, keys, sound, rnd, &pairing);
}

struct FrameCase {
    const char* what;
    int remote;               // the player driven from the other machine
    std::int32_t remoteSpd;   // its speed in the message
    std::int32_t ownSentSpd;  // this machine's player's speed in the message
    std::vector<int> held;    // keys held here
    std::int32_t ownSpd;      // what the keyboard makes of this machine's player
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.what;
}

class NetFrames : public ::testing::TestWithParam<FrameCase> {};

// The other machine's tank keeps its received speed and heading frame after frame; this
// machine's own tank takes its speed from this keyboard, not from the message.
TEST_P(NetFrames, RemoteTankCoastsOwnTankFollowsTheKeys) {
    const FrameCase& c = GetParam();
    const int own = 3 - c.remote;
    MatchState match = machine(c.remote);
    Pairing pairing;
    pairing.start(own, /*host=*/own == 1);
    pairing.ownPlaced = true;  // a match under way
    testing::QuietSound sound;
    testing::SeededRandom rnd(1);
    const StateMessage m = fromOther(c.remote, c.remoteSpd, c.ownSentSpd);
    ASSERT_TRUE(applyState(match, pairing, m.data(), m.size(), sound, rnd));
    // The message never moves this machine's own tank.
    ASSERT_EQ(match.player(own).speed, 0);
    ASSERT_EQ(match.player(own).x, 500);
    ASSERT_EQ(match.player(own).y, 200);

    const Controls keys = testing::heldAt(c.held);
    for (int k = 1; k <= 20; ++k) {
        frame(match, pairing, keys);
        EXPECT_EQ(match.player(c.remote).x, 100 + c.remoteSpd * k) << "frame " << k;
        EXPECT_EQ(match.player(c.remote).y, 300) << "frame " << k;
        EXPECT_EQ(match.player(c.remote).heading, 64) << "frame " << k;
        EXPECT_EQ(match.player(c.remote).speed, c.remoteSpd) << "frame " << k;
        EXPECT_EQ(match.player(own).speed, c.ownSpd) << "frame " << k;
        // Pointing down, our tank moves only along y, by our own speed.
        EXPECT_EQ(match.player(own).x, 500) << "frame " << k;
        EXPECT_EQ(match.player(own).y, 200 + c.ownSpd * k) << "frame " << k;
    }

    // The next message alone changes the remote tank's course. The drawn tank follows it
    // back to where it stands there, a few pixels a frame, never by a visible jump.
    const StateMessage stop = fromOther(c.remote, 0, 0, 21);
    ASSERT_TRUE(applyState(match, pairing, stop.data(), stop.size(), sound, rnd));
    double last = match.player(c.remote).x;
    for (int k = 1; k <= 30; ++k) {
        frame(match, pairing, keys);
        EXPECT_LE(std::abs(match.player(c.remote).x - last), 8) << "frame " << k;
        last = match.player(c.remote).x;
    }
    EXPECT_EQ(match.player(c.remote).x, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetFrames,
    ::testing::Values(FrameCase{"p2 remote, no keys", 2, step, step, {}, 0},
                      FrameCase{"p2 remote backing, W held", 2, -step, 0, {0}, step},
                      FrameCase{"p2 remote, S held", 2, step, step, {1}, -step},
                      // Player 2's own keys are not read for a remote player 2.
                      FrameCase{"p2 remote, arrows held", 2, step, -step, {5, 7}, 0},
                      FrameCase{"p1 remote, Up held", 1, step, -step, {5}, step},
                      FrameCase{"p1 remote, no keys", 1, -step, step, {}, 0},
                      // Player 1's keys are not read for a remote player 1.
                      FrameCase{"p1 remote, WASD held", 1, step, 0, {0, 2, 3}, 0}));

}  // namespace
}  // namespace varnok
