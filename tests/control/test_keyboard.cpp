/*
 * Checks how held controls become a tank's speed, heading and shell, first through readKeyboard
 * alone and then through whole steps of stepMatch. Each read works from the controls passed in,
 * with nothing carried over from an earlier one, and handles player 1 before player 2. It touches
 * only tanks driven from this keyboard, so those of the computer or the other machine keep their
 * values. The last tests depend on the order within a step: keys are read first, then shells and
 * tanks move.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "control/Held.h"
#include "control/Keyboard.h"
#include "control/Step.h"
#include "match/Arena.h"
#include "match/Fakes.h"
#include "match/Step.h"

namespace varnok {
namespace {

using testing::arenaWith;
using testing::RecordingSound;
using testing::ScriptedRandom;

// Controls by their place in player 1's bindings; player 2's are five further on.
enum Key { fwd = 0, back = 1, left = 2, right = 3, shoot = 4 };

// One set of held controls and what a single read must make of it, starting from heading 0 with no
// shell out.
struct KeyCase {
    std::vector<int> held;
    std::int32_t speed;
    std::int32_t heading;  // from a start of 0
    bool fires;
};

const KeyCase keyCases[] = {
    {{}, 0, 0, false},
    {{fwd}, 2, 0, false},
    {{back}, -2, 0, false},
    {{fwd, back}, -2, 0, false},  // back wins
    {{left}, 0, -2, false},       // turns on the spot
    {{right}, 0, 2, false},
    {{left, right}, 0, 0, false},  // cancel
    {{shoot}, 0, 0, true},
    {{fwd, left, shoot}, 2, -2, true},
    {{back, right, fwd, left, shoot}, -2, 0, true},
};

// The numbers are cast straight to Control, so the order of Key has to match that enum.
Controls holdFor(int player, const std::vector<int>& controls) {
    Controls keys;
    for (int c : controls) keys.hold(player, static_cast<Control>(c));
    return keys;
}

TEST(ReadKeyboard, EachPlayersControlCombinations) {
    for (int n : {1, 2}) {
        for (const auto& c : keyCases) {
            MatchState match = arenaWith(200, 200, 400, 400);
            // 7 is a speed no control gives, so a 0 afterwards proves that the read reset it even
            // with no key held.
            match.player(n).speed = 7;  // whatever it was, a player read here is reset
            RecordingSound sound;
            readKeyboard(match, holdFor(n, c.held), sound);
            const Tank& p = match.player(n);
            EXPECT_EQ(p.speed, c.speed) << "player " << n << ", case " << &c - keyCases;
            EXPECT_EQ(p.heading, c.heading) << "player " << n << ", case " << &c - keyCases;
            EXPECT_EQ(match.shell(n).x > 0, c.fires);
            // One shot makes exactly one sound, and turning or driving makes none.
            EXPECT_EQ(sound.plays.size(), c.fires ? 1u : 0u);
            // The other player's keys are not held: it stands, unturned, no shell.
            EXPECT_EQ(match.player(3 - n).speed, 0);
            EXPECT_EQ(match.player(3 - n).heading, 0);
            EXPECT_EQ(match.shell(3 - n).x, 0);
        }
    }
}

// The left turn comes first and wraps: -128 - 2 = -130 becomes 126, and the right turn then adds 2
// to reach 128. The direction is the same, but the number is not, so the two keys do not quite
// cancel here.
TEST(ReadKeyboard, HeadingMinus128ComesOutAs128WithBothTurnKeys) {
    for (int n : {1, 2}) {
        MatchState match = arenaWith(200, 200, 400, 400);
        match.player(n).heading = -128;
        RecordingSound sound;
        readKeyboard(match, holdFor(n, {left, right}), sound);
        EXPECT_EQ(match.player(n).heading, 128);
    }
}

// The second read gets empty controls and both tanks stop, so releasing a key needs no event of
// its own.
TEST(ReadKeyboard, EachStepTakesOnlyItsOwnControls) {
    MatchState match = arenaWith(200, 200, 400, 400);
    RecordingSound sound;
    readKeyboard(match, testing::heldAt({0, 5}), sound);
    EXPECT_EQ(match.player(1).speed, 2);
    EXPECT_EQ(match.player(2).speed, 2);
    readKeyboard(match, Controls{}, sound);
    EXPECT_EQ(match.player(1).speed, 0);
    EXPECT_EQ(match.player(2).speed, 0);
}

// A player is read only when human and not marked net, because net marks the tank that the other
// machine drives.
struct ControlCase {
    bool human1, net1, human2, net2;
    bool reads1, reads2;
};

TEST(ReadKeyboard, OnlyPlayersDrivenFromThisKeyboardAreRead) {
    const ControlCase cases[] = {
        {true, false, true, false, true, true},    // two people here
        {false, false, true, false, false, true},  // player 1 is the computer
        {true, false, false, false, true, false},  // player 2 is the computer
        {false, false, false, false, false, false},
        {true, false, true, true, true, false},  // player 2 on the other machine
        {true, true, true, false, false, true},  // player 1 on the other machine
    };
    for (const auto& c : cases) {
        MatchState match = arenaWith(200, 200, 400, 400);
        match.player(1).human = c.human1;
        match.player(1).net = c.net1;
        match.player(2).human = c.human2;
        match.player(2).net = c.net2;
        // The odd speed shows whether a tank was touched: a read tank ends at 2, an unread one
        // keeps 7.
        match.player(1).speed = match.player(2).speed = 7;
        // Forward, right, fire for 1; forward, left, fire for 2.
        const Controls keys = testing::heldAt({0, 3, 4, 5, 7, 9});
        RecordingSound sound;
        readKeyboard(match, keys, sound);
        // The loop variable is a reference into the array, so the pointer difference is the case's
        // index.
        const std::size_t idx = &c - cases;
        if (c.reads1) {
            EXPECT_EQ(match.player(1).speed, 2) << idx;
            EXPECT_EQ(match.player(1).heading, 2) << idx;
            EXPECT_GT(match.shell(1).x, 0) << idx;
        } else {
            EXPECT_EQ(match.player(1).speed, 7) << idx;
            EXPECT_EQ(match.player(1).heading, 0) << idx;
            EXPECT_EQ(match.shell(1).x, 0) << idx;
        }
        const Tank& p2 = match.player(2);
        if (c.reads2) {
            EXPECT_EQ(p2.speed, 2) << idx;
            EXPECT_EQ(p2.heading, -2) << idx;
            EXPECT_GT(match.shell(2).x, 0) << idx;
        } else {
            // Neither reset nor set: the computer or the other machine decides it.
            EXPECT_EQ(p2.speed, 7) << idx;
            EXPECT_EQ(p2.heading, 0) << idx;
            EXPECT_EQ(match.shell(2).x, 0) << idx;
        }
    }
}

// Both fire in the same read. At the first sound neither shell is out, and at the second player
// 1's is already at 200, which fixes the order.
TEST(ReadKeyboard, PlayerOneIsReadBeforePlayerTwo) {
    MatchState match = arenaWith(200, 200, 400, 400);
    const Controls keys = testing::heldAt({4, 9});
    testing::ShellOrderSound sound(match);
    readKeyboard(match, keys, sound);
    ASSERT_EQ(sound.shellsAtPlay.size(), 2u);
    EXPECT_EQ(sound.shellsAtPlay[0], std::make_pair(0.0, 0.0));
    EXPECT_EQ(sound.shellsAtPlay[1], std::make_pair(200.0, 0.0));
}

// Fire stays held throughout, but a shot needs the previous shell to be gone when the keys are
// read. In the fifth step the shell is still at 105 at that moment and leaves only afterwards, so
// the next shot falls in the sixth, index 5.
TEST(ReadKeyboard, HeldFireShootsAgainInTheFirstStepAfterTheShellIsGone) {
    MatchState match = arenaWith(300, 121, 500, 400);
    const Controls keys = testing::heldAt({shoot});
    RecordingSound sound;
    ScriptedRandom rnd;
    std::vector<int> firedAt;
    for (int i = 0; i < 10; ++i) {
        const std::size_t before = sound.plays.size();
        stepMatch(match, keys, sound, rnd);
        if (sound.plays.size() > before) firedAt.push_back(i);
    }
    // 121 -> 117 -> 113 -> 109 -> 105 -> 101 (gone in the fifth step).
    EXPECT_EQ(firedAt, (std::vector<int>{0, 5}));
}

// The shell is placed at the tank's old x of 300 and moves 4 within the same step, to 304, while
// the tank moves 2, to 302. Moving the tank before reading the keys would put the shell at 306.
TEST(ReadKeyboard, ShellStartsWhereTheTankWasBeforeItsMove) {
    MatchState match = arenaWith(300, 300, 500, 400);
    match.player(1).heading = 64;
    RecordingSound sound;
    ScriptedRandom rnd;
    stepMatch(match, testing::heldAt({fwd, shoot}), sound, rnd);
    EXPECT_EQ(match.player(1).x, 302);
    EXPECT_EQ(match.shell(1).x, 304);
}

}  // namespace
}  // namespace varnok
