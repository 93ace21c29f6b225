// The computer's decision must stay defined for anything a peer put into the state.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "control/Computer.h"
#include "control/Held.h"
#include "control/Keyboard.h"
#include "match/Arena.h"
#include "match/Fakes.h"
#include "match/Hostile.h"

namespace varnok {
namespace {

constexpr double kNaN = testing::nan;
constexpr double kInf = testing::inf;
constexpr std::int32_t kMin = testing::intMin;
constexpr std::int32_t kMax = testing::intMax;

// One value is spread over positions, headings, weapon flag, bonuses and level at once, so each
// sum or conversion in the decision meets it. Only the speed and the turn can still be predicted,
// so only they are checked.
TEST(HostileState, ComputerDecidesWithStrayValuesEverywhere) {
    for (double v : testing::hostileDoubles) {
        for (std::int32_t i : testing::hostileHeadings) {
            MatchState match = testing::arenaWith(v, -v, 300, v);
            for (int n : {1, 2}) {
                Tank& p = match.player(n);
                p.human = false;
                p.heading = i;
                p.hasWeaponBonus = i;
            }
            match.weaponBonus.x = match.repairBonus.y = i;
            // The complement exists for every value, whereas negating the smallest integer would
            // overflow.
            match.weaponBonus.y = match.repairBonus.x = ~i;
            testing::RecordingSound sound;
            computerTick(match, i, sound);
            for (int n : {1, 2}) {
                const Tank& p = match.player(n);
                EXPECT_TRUE(p.speed == 0 || p.speed == step) << v << " " << i;
                // A net turn of 0 or 4 and at most one wrap of a turn: moved, never overflowed.
                std::int64_t moved = std::int64_t{p.heading} - i;
                if (moved > 128) moved -= 256;
                if (moved < -128) moved += 256;
                EXPECT_TRUE(moved == 0 || moved == 4 || moved == -4)
                    << v << " " << i << " -> " << p.heading;
            }
        }
    }
}

// Player 1 turns left and player 2 right, both firing. A single wrap of 256 is applied, not a full
// reduction: the largest value turned left gives kMax - 2 - 256, still far outside the usual
// range.
TEST(HostileState, KeyboardTurnsStrayHeadingsWithoutOverflow) {
    for (std::int32_t i : {kMin, kMax}) {
        MatchState match = testing::arenaWith(kNaN, kInf, -kInf, 1e300);
        match.player(1).heading = match.player(2).heading = i;
        const Controls keys = testing::heldAt({2, 4, 8, 9});
        testing::RecordingSound sound;
        readKeyboard(match, keys, sound);
        EXPECT_EQ(match.player(1).heading, i == kMax ? kMax - 258 : kMin + 254);
        EXPECT_EQ(match.player(2).heading, i == kMax ? kMax - 254 : kMin + 258);
    }
}

}  // namespace
}  // namespace varnok
