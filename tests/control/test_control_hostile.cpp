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

TEST(HostileState, ComputerDecidesWithStrayValuesEverywhere) {
    for (double v : testing::hostileDoubles) {
        for (std::int32_t i : testing::hostileHeadings) {
            MatchState st = testing::arenaWith(v, -v, 300, v);
            for (int n : {1, 2}) {
                Tank& p = st.player(n);
                p.human = false;
                p.ang = i;
                p.power = i;
            }
            st.weaponBonus.x = st.repairBonus.y = i;
            st.weaponBonus.y = st.repairBonus.x = ~i;
            testing::RecordingSound sound;
            computerTick(st, i, sound);
            for (int n : {1, 2}) {
                const Tank& p = st.player(n);
                EXPECT_TRUE(p.spd == 0 || p.spd == step) << v << " " << i;
                // A net turn of 0 or 4 and at most one wrap of a turn: moved, never overflowed.
                std::int64_t moved = std::int64_t{p.ang} - i;
                if (moved > 128) moved -= 256;
                if (moved < -128) moved += 256;
                EXPECT_TRUE(moved == 0 || moved == 4 || moved == -4)
                    << v << " " << i << " -> " << p.ang;
            }
        }
    }
}

TEST(HostileState, KeyboardTurnsStrayHeadingsWithoutOverflow) {
    for (std::int32_t i : {kMin, kMax}) {
        MatchState st = testing::arenaWith(kNaN, kInf, -kInf, 1e300);
        st.player(1).ang = st.player(2).ang = i;
        const Controls keys = testing::heldAt({2, 4, 8, 9});
        testing::RecordingSound sound;
        readKeyboard(st, keys, sound);
        EXPECT_EQ(st.player(1).ang, i == kMax ? kMax - 258 : kMin + 254);
        EXPECT_EQ(st.player(2).ang, i == kMax ? kMax - 254 : kMin + 258);
    }
}

}  // namespace
}  // namespace varnok
