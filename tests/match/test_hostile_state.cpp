// Whatever a peer puts into the state, the rules must end, stay defined (the sanitizer build
// checks that) and pull stray positions back where a step touches them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "match/Arena.h"
#include "match/Combat.h"
#include "match/Fakes.h"
#include "match/Geometry.h"
#include "match/Hostile.h"
#include "match/Step.h"
#include "match/UniformRandom.h"

namespace varnok {
namespace {

using testing::arenaWith;
using testing::RecordingSound;

using testing::hostileDoubles;
using testing::hostileInts;
constexpr std::int32_t kMin = testing::intMin;
constexpr std::int32_t kMax = testing::intMax;

// This box differs from the placement box, which starts at y 110 and ends at 629 and 469. NaN
// fails each comparison, so a coordinate left at NaN is reported as outside.
bool insideMovingBox(const Tank& t) {
    return t.x >= 10 && t.x <= 630 && t.y >= 115 && t.y <= 470;
}

// One coordinate at a time is made stray, so each axis has to be held by itself. The speed of 2
// matters, because the pull into the box is expected of a tank that moves.
TEST(HostileState, MovingTankWithAStrayPositionIsPulledIntoTheBox) {
    for (double v : hostileDoubles) {
        for (int coord = 0; coord < 2; ++coord) {
            MatchState match = arenaWith(300, 300, 500, 400);
            Tank& t = match.player(1);
            (coord == 0 ? t.x : t.y) = v;
            t.speed = 2;
            t.heading = 64;
            RecordingSound sound;
            UniformRandom rnd(1);
            moveStep(match, sound, rnd);
            EXPECT_TRUE(insideMovingBox(t)) << v << " in " << (coord == 0 ? "x" : "y");
        }
    }
}

// A stray y must end the flight too, although x was a normal 200: the shell is released through x,
// which fire looks at.
TEST(HostileState, ShellWithAStrayPositionIsNotLeftInFlight) {
    for (double v : hostileDoubles) {
        for (int coord = 0; coord < 2; ++coord) {
            MatchState match = arenaWith(300, 300, 500, 400);
            Shell& s = match.shell(2);
            s = Shell{200, 200, 0};
            (coord == 0 ? s.x : s.y) = v;
            RecordingSound sound;
            UniformRandom rnd(1);
            moveStep(match, sound, rnd);
            // Not in flight any more, so its owner can fire again.
            EXPECT_FALSE(s.x > 0) << v << " in " << (coord == 0 ? "x" : "y");
        }
    }
}

// Pairs each stray double with each stray count, in both tanks, both shells, the bonuses and the
// spin at once, to catch trouble that arises from combinations.
TEST(HostileState, StepsEndWithStrayValuesEverywhere) {
    UniformRandom rnd(2);
    for (double v : hostileDoubles) {
        for (std::int32_t i : hostileInts) {
            MatchState match = arenaWith(v, v, -v, v);
            match.shells = {Shell{v, v, i}, Shell{-v, v, i}};
            for (int n : {1, 2}) {
                Tank& p = match.player(n);
                p.heading = i;
                p.speed = i;
                p.life = i;
                p.score = i;
                p.hasWeaponBonus = i;
            }
            match.spin = i;
            match.weaponBonus.x = match.repairBonus.y = i;
            // ~i equals -i - 1 and exists for each 32-bit value, whereas -i would overflow for the
            // most negative one.
            match.weaponBonus.y = match.repairBonus.x = ~i;
            RecordingSound sound;
            // Several steps let values produced by one step feed the next.
            for (int k = 0; k < 3; ++k) moveStep(match, sound, rnd);
            for (int n : {1, 2}) {
                // A tank with a speed was moved and held; a new start may put it up to y 110.
                const Tank& t = match.player(n);
                EXPECT_TRUE(t.x >= 10 && t.x <= 630 && t.y >= 110 && t.y <= 470) << v << " " << i;
            }
        }
    }
}

// Returning at all is part of the check, since respawn repeats its draws until the distance suits
// and the other tank's place may be NaN or infinite.
TEST(HostileState, RespawnEndsAndPlacesFarFromAStrayTank) {
    for (double v : hostileDoubles) {
        MatchState match = arenaWith(300, 300, v, -v);
        UniformRandom rnd(3);
        respawn(match, 1, rnd);
        const Tank& p = match.player(1);
        EXPECT_TRUE(p.x >= 10 && p.x <= 629 && p.y >= 110 && p.y <= 469) << v;
        // The roles are swapped: tank 1 becomes the stray one and tank 2 is placed.
        match.player(1).x = v;
        match.player(1).y = v;
        respawn(match, 2, rnd);
        const Tank& q = match.player(2);
        EXPECT_TRUE(q.x >= 10 && q.x <= 629 && q.y >= 110 && q.y <= 469) << v;
    }
}

// Each counter stands at the end where the next change would overflow: the hit takes 10 from kMin,
// the kill adds 1 to kMax and the repair adds 50 to kMax. Score and life stay at kMax, and the
// struck tank restarts with 100. The repair bonus lies on tank 2, out of reach of tank 1, which
// restarts more than 150 away.
TEST(HostileState, CollisionsWithSaturatedCountersStayDefined) {
    MatchState match = arenaWith(300, 300, 500, 400);
    match.player(1).life = kMin;
    match.player(2).score = kMax;
    match.shell(2) = Shell{300, 300, 0};
    match.repairBonus.x = 500;
    match.repairBonus.y = 400;
    match.player(2).life = kMax;
    RecordingSound sound;
    UniformRandom rnd(4);
    collisions(match, sound, rnd);
    EXPECT_EQ(match.player(1).life, 100) << "destroyed, not wrapped round to a huge life";
    EXPECT_EQ(match.player(2).score, kMax);
    EXPECT_EQ(match.player(2).life, kMax);
}

}  // namespace
}  // namespace varnok
