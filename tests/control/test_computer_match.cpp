// Two computer players fight for thousands of steps; every step must leave a sound state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "control/Computer.h"
#include "control/Step.h"
#include "match/Geometry.h"
#include "match/Rounding.h"
#include "match/Step.h"
#include "match/UniformRandom.h"

namespace varnok {
namespace {

// Counts the plays of each sound.
class CountingSound : public SoundOut {
  public:
    // The checked access makes a sound number outside 0 to 2 throw instead of writing past the
    // counts.
    void play(int i) override { ++counts.at(static_cast<std::size_t>(i)); }
    std::array<int, 3> counts{};
};

constexpr int stepMs = 19;  // the frame timer
constexpr int aiMs = 30;    // the computer's default timer

// A failed ASSERT leaves only this function, so the caller has to ask for fatal failures itself to
// stop the match.
void expectSoundState(const MatchState& match, const char* when, int stepNo) {
    for (int n : {1, 2}) {
        const Tank& p = match.player(n);
        ASSERT_TRUE(p.x >= 10 && p.x <= 630 && p.y >= 110 && p.y <= 470)
            << when << " step " << stepNo << " tank " << n << " at " << p.x << "," << p.y;
        ASSERT_TRUE(p.heading >= -128 && p.heading <= 128) << when << " step " << stepNo;
        ASSERT_TRUE(p.speed == 0 || p.speed == step) << "a computer never backs";
        // A destroyed tank starts again with new life within the same step, so zero is never seen
        // from outside.
        ASSERT_GE(p.life, 1);
        ASSERT_TRUE(p.hasWeaponBonus == 0 || p.hasWeaponBonus == 1);
        const Shell& s = match.shell(n);
        // An x of 0 means no shell, and its other values are then left unchecked.
        if (s.x != 0) {
            ASSERT_TRUE(s.x > 0 && s.x <= 640 && s.y >= 105 && s.y <= 480)
                << when << " step " << stepNo << " shell " << n << " at " << s.x << "," << s.y;
        }
    }
    // Only one end of the range is allowed here, while a tank's heading may be either -128 or 128.
    ASSERT_TRUE(match.spin > -128 && match.spin <= 128);
}

class ComputerMatch : public ::testing::TestWithParam<std::uint64_t> {};

// Time is simulated: frame k falls at k * 19 ms, and ticks due by then run before it. The first
// tick, at 30 ms, runs in frame 2 (38 ms), the next, at 60 ms, in frame 4 (76 ms).
TEST_P(ComputerMatch, EveryStepKeepsTheInvariants) {
    UniformRandom rnd(GetParam());
    MatchState match;
    firstValues(match, rnd);
    for (int n : {1, 2}) match.player(n).human = false;
    const std::int32_t level = computerLevelFor(aiMs);
    CountingSound sound;

    int restarts = 0;
    int nextAi = aiMs;
    for (int k = 1; k <= 6000; ++k) {
        const int now = k * stepMs;
        for (; nextAi <= now; nextAi += aiMs) {
            computerTick(match, level, sound);
            expectSoundState(match, "after a tick", k);
        }
        // Taken after the ticks, so the comparison below sees only what the step itself moved.
        const std::array<Tank, 2> before = match.players;
        const int diesBefore = sound.counts[soundDie];
        // The controls are empty because neither tank is read from the keyboard.
        stepMatch(match, Controls{}, sound, rnd);
        expectSoundState(match, "after a step", k);
        if (HasFatalFailure()) return;

        bool placed = false;
        for (int n : {1, 2}) {
            const Tank& p = match.player(n);
            const Tank& was = before[static_cast<std::size_t>(n - 1)];
            ASSERT_GE(p.score, was.score);
            // A tank moves at most `step` a frame; anything more is a new start.
            if (std::fabs(p.x - was.x) <= step + 1e-9 && std::fabs(p.y - was.y) <= step + 1e-9)
                continue;
            placed = true;
            ++restarts;
            // New starts lie on whole coordinates, with limits one unit tighter than those for
            // driving.
            ASSERT_EQ(p.x, std::floor(p.x));
            ASSERT_EQ(p.y, std::floor(p.y));
            ASSERT_TRUE(p.x <= 629 && p.y <= 469);
        }
        if (placed) {
            // The distance below is measured between both tanks even if only one was placed, since
            // a new start must also keep clear of a tank that stayed.
            ASSERT_GT(sound.counts[soundDie], diesBefore) << "a new start without a death or a ram";
            const Tank& a = match.player(1);
            const Tank& b = match.player(2);
            ASSERT_GT(dist(roundHalfEven(a.x), roundHalfEven(a.y), roundHalfEven(b.x),
                           roundHalfEven(b.y)),
                      150)
                << "step " << k;
        }
    }
    // The match must really have been fought for the invariants to mean something.
    EXPECT_GT(sound.counts[soundFire], 100);
    EXPECT_GT(sound.counts[soundGoal], 20);
    EXPECT_GT(sound.counts[soundDie], 0);
    EXPECT_GT(restarts, 0);
    EXPECT_GT(match.player(1).score + match.player(2).score, 0);
}

// Each seed plays a different match, and a failure can be repeated from its seed.
INSTANTIATE_TEST_SUITE_P(Seeds, ComputerMatch, ::testing::Values(1u, 42u, 20240611u));

}  // namespace
}  // namespace varnok
