/*
 * Checks the geometry under the game rules: motion, heading, distance, turning and the placing of
 * bonuses and tanks. A full turn is 256 units, with 0 towards smaller y, 64 towards larger x, 128
 * towards larger y and negative headings on the left. Tables of known results cover ordinary
 * values and the ends of the 32-bit range, where nothing may overflow. Placement adds 10 to a draw
 * below 620 and 110 to a draw below 360; respawn repeats this until the other tank is more than
 * 150 away.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "match/Fakes.h"
#include "match/Geometry.h"
#include "match/UniformRandom.h"

namespace varnok {
namespace {

using testing::ScriptedRandom;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct MotionCase {
    std::int32_t a, s;
    double vx, vy;
    // Rows with 0 here are compared with EXPECT_EQ, the others with EXPECT_NEAR.
    double tolerance;  // 0: exact
};

// Headings 64 and -64 must give a y of exactly 0. A plain cosine of the double nearest to a
// quarter turn leaves about 6e-17, so a tank driving sideways would creep in y. A negative speed
// reverses the direction: -64 at -2 moves by +2 in x.
TEST(Motion, KnownHeadings) {
    const double r2 = std::sqrt(2.0);
    const MotionCase cases[] = {
        {64, 2, 2, 0, 0},          {-64, 2, -2, 0, 0},
        {64, 8, 8, 0, 0},          {-64, -2, 2, 0, 0},
        {0, 2, 0, -2, 1e-15},      {96, 2, r2, r2, 1e-15},
        {-32, 2, -r2, -r2, 1e-15}, {128, 2, 0, 2, 1e-15},
        {-128, 2, 0, 2, 1e-15},    {32, 4, 2 * r2, -2 * r2, 1e-15},
    };
    for (const auto& c : cases) {
        const Displacement d = motion(c.a, c.s);
        if (c.tolerance == 0) {
            EXPECT_EQ(d.x, c.vx) << "heading " << c.a;
            EXPECT_EQ(d.y, c.vy) << "heading " << c.a;
        } else {
            EXPECT_NEAR(d.x, c.vx, c.tolerance) << "heading " << c.a;
            EXPECT_NEAR(d.y, c.vy, c.tolerance) << "heading " << c.a;
        }
    }
}

TEST(Motion, AgreesWithSineAndCosineOnEveryHeading) {
    for (std::int32_t s : {-2, 2, 4, 8}) {
        for (std::int32_t a = -128; a <= 128; ++a) {
            const Displacement d = motion(a, s);
            // 128 units are half a turn, so a * pi / 128 is the angle in radians. The minus before
            // the cosine below makes heading 0 point towards smaller y.
            const double r = a * std::numbers::pi / 128;
            EXPECT_NEAR(d.x, s * std::sin(r), 1e-12) << a << " " << s;
            EXPECT_NEAR(d.y, -s * std::cos(r), 1e-12) << a << " " << s;
        }
    }
}

// Any 32-bit heading must still give a step of the length asked for, here 2, so a stray heading
// cannot throw a tank or shell far off.
TEST(Motion, HeadingsFarOutsideTheRangeStayFinite) {
    for (std::int32_t a : {kMin, kMin + 1, -1000000, 1000000, kMax}) {
        const Displacement d = motion(a, 2);
        EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y)) << a;
        EXPECT_NEAR(std::hypot(d.x, d.y), 2.0, 1e-9) << a;
    }
}

struct HeadingCase {
    std::int32_t x1, y1, x2, y2, expected;
};

// The angle is rounded to the nearest unit: from (0, 0) to (1, 3) it is 114.9 units and gives 115.
// Two equal points give 0, and straight down gives 128, not -128. In the extreme rows the
// difference is 2^32 - 1, so it has to be formed in a wider type than the coordinates.
TEST(Heading, KnownDirections) {
    const HeadingCase cases[] = {
        {5, 5, 5, 5, 0},
        {5, 5, 5, 1, 0},
        {5, 5, 5, 9, 128},
        {5, 5, 9, 5, 64},
        {5, 5, 1, 5, -64},
        {100, 100, 110, 110, 96},
        {100, 100, 110, 90, 32},
        {100, 100, 90, 90, -32},
        {100, 100, 90, 110, -96},
        {0, 0, 1, 3, 115},
        {0, 0, 3, -1, 51},
        // Extremes: the differences must not overflow 32 bits.
        {kMin, 0, kMax, 0, 64},
        {kMax, 0, kMin, 0, -64},
        {0, kMin, 0, kMax, 128},
        {kMin, kMin, kMax, kMax, 96},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(heading(c.x1, c.y1, c.x2, c.y2), c.expected)
            << "(" << c.x1 << "," << c.y1 << ") to (" << c.x2 << "," << c.y2 << ")";
    }
}

TEST(Heading, RightHalfGivesZeroTo128AndLeftHalfMinus128ToZero) {
    for (std::int32_t dx = -300; dx <= 300; dx += 7) {
        for (std::int32_t dy = -300; dy <= 300; dy += 11) {
            const std::int32_t h = heading(320, 290, 320 + dx, 290 + dy);
            if (dx > 0) {
                EXPECT_TRUE(h >= 0 && h <= 128) << dx << " " << dy << " " << h;
            } else if (dx < 0) {
                EXPECT_TRUE(h >= -128 && h <= 0) << dx << " " << dy << " " << h;
            }
        }
    }
}

struct DistCase {
    std::int32_t x1, y1, x2, y2, expected;
};

TEST(Dist, KnownDistances) {
    const DistCase cases[] = {
        {0, 0, 3, 4, 5},
        {0, 0, 10, 10, 14},
        {0, 0, 106, 106, 150},
        {0, 0, 107, 106, 151},
        {107, 106, 0, 0, 151},
        {10, 110, 629, 469, 716},  // the arena's diagonal
        // The squares overflow 32 bits here but the distance does not.
        {0, 0, 40000, 40000, 56569},
        {-40000, 0, 40000, 0, 80000},
        // Saturates instead of overflowing.
        {0, 0, kMax, 0, kMax},
        {kMin, kMin, kMax, kMax, kMax},
        {kMax, kMin, kMin, kMax, kMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dist(c.x1, c.y1, c.x2, c.y2), c.expected)
            << "(" << c.x1 << "," << c.y1 << ") to (" << c.x2 << "," << c.y2 << ")";
    }
}

// The most negative value has no positive counterpart in 32 bits, so it gives the maximum instead.
TEST(Iabs, IncludingTheMostNegativeValue) {
    const std::int32_t cases[][2] = {{0, 0},       {5, 5},           {-5, 5},
                                     {kMax, kMax}, {kMin + 1, kMax}, {kMin, kMax}};
    for (const auto& c : cases) EXPECT_EQ(iabs(c[0]), c[1]) << c[0];
}

struct TurnCase {
    std::int32_t from, by, to;
};

// A sum above 128 loses 256 once and a sum below -128 gains 256 once, so 127 + 2 = 129 becomes
// -127, while 128 and -128 themselves stay. Far outside, the sum needs a wider type: kMax + 2 -
// 256 is kMax - 254. Twice kMax is still too large after the correction and stops at kMax.
TEST(Turn, WrapsIntoMinus128To128) {
    const TurnCase cases[] = {
        {127, 2, -127},
        {-128, -2, 126},
        {126, 2, 128},
        {128, 2, -126},
        {-127, -2, 127},
        {0, -2, -2},
        {128, 0, 128},
        {-128, 0, -128},
        {-126, -2, -128},
        // Only one correction, as the rule has it; no overflow far outside the range.
        {kMax, 2, kMax - 254},
        {kMin, -2, kMin + 254},
        {kMax, kMax, kMax},
        {kMin, kMin, kMin},
    };
    for (const auto& c : cases) {
        for (int n : {1, 2}) {
            MatchState match;
            match.player(n).heading = c.from;
            // The opponent's heading of 77 must survive, which shows that the turn reaches the
            // chosen tank alone.
            match.player(3 - n).heading = 77;
            turn(match, n, c.by);
            EXPECT_EQ(match.player(n).heading, c.to) << c.from << " by " << c.by;
            EXPECT_EQ(match.player(3 - n).heading, 77);
        }
    }
}

TEST(Turn, RefusesPlayerNumbersOtherThanOneAndTwo) {
    MatchState match;
    EXPECT_THROW(turn(match, 0, 2), std::out_of_range);
    EXPECT_THROW(turn(match, 3, 2), std::out_of_range);
}

// The recorded limits 620 and 360 prove that x is drawn before y. Scripted tests depend on this
// order, since swapped draws would put objects elsewhere.
TEST(Bonus, DrawsXThenYFromTheirRanges) {
    struct Case {
        std::int32_t rx, ry, x, y;
    };
    const Case cases[] = {{0, 0, 10, 110}, {619, 359, 629, 469}, {300, 7, 310, 117}};
    for (const auto& c : cases) {
        MatchState match;
        // The pair is queued twice, once for each bonus.
        ScriptedRandom rnd{c.rx, c.ry, c.rx, c.ry};
        placeWeaponBonus(match, rnd);
        EXPECT_EQ(match.weaponBonus.x, c.x);
        EXPECT_EQ(match.weaponBonus.y, c.y);
        EXPECT_EQ(match.repairBonus.x, 0);
        placeRepairBonus(match, rnd);
        EXPECT_EQ(match.repairBonus.x, c.x);
        EXPECT_EQ(match.repairBonus.y, c.y);
        EXPECT_EQ(rnd.limits, (std::vector<std::int32_t>{620, 360, 620, 360}));
    }
}

TEST(Bonus, StaysInsideThePlacementBox) {
    UniformRandom rnd(7);
    MatchState match;
    for (int i = 0; i < 20000; ++i) {
        placeWeaponBonus(match, rnd);
        placeRepairBonus(match, rnd);
        ASSERT_TRUE(match.weaponBonus.x >= 10 && match.weaponBonus.x <= 629 &&
                    match.weaponBonus.y >= 110 && match.weaponBonus.y <= 469);
        ASSERT_TRUE(match.repairBonus.x >= 10 && match.repairBonus.x <= 629 &&
                    match.repairBonus.y >= 110 && match.repairBonus.y <= 469);
    }
}

// Try 1 gives (118, 216), which is 106 in x and y from the other tank's rounded place, or 150, and
// the distance must exceed 150. Respawn changes the position alone; the reset of life, heading and
// weapon bonus after a destruction happens outside it.
TEST(Respawn, DrawsAgainUntilMoreThan150FromTheOtherTank) {
    for (int n : {1, 2}) {
        MatchState match;
        Tank& me = match.player(n);
        Tank& other = match.player(3 - n);
        me.heading = 40;
        me.life = 30;
        me.score = 3;
        me.hasWeaponBonus = 1;
        // 12.5 counts as 12: from 13 the accepted point would be only 150 away.
        other.x = 12.5;
        other.y = 110;
        // Try 1: 150 away, refused. Try 2: (119, 216), 151 away, accepted.
        ScriptedRandom rnd{108, 106, 109, 106};
        respawn(match, n, rnd);
        EXPECT_EQ(me.x, 119);
        EXPECT_EQ(me.y, 216);
        EXPECT_TRUE(rnd.queue.empty());
        EXPECT_EQ(rnd.limits, (std::vector<std::int32_t>{620, 360, 620, 360}));
        EXPECT_EQ(me.heading, 40);
        EXPECT_EQ(me.life, 30);
        EXPECT_EQ(me.score, 3);
        EXPECT_EQ(me.hasWeaponBonus, 1);
        EXPECT_EQ(other.x, 12.5);
    }
}

// A generator that keeps answering the same number.
class StuckRandom : public Random {
  public:
    // With 0 for both draws, each try lands on (10, 110).
    std::int32_t random(std::int32_t) override { return 0; }
};

// The other tank stands on the one place this generator yields, so a loop that waited for a good
// draw would hang. Respawn has to stop drawing and still find a place inside the box and more than
// 150 away.
TEST(Respawn, EndsEvenWhenTheGeneratorNeverGivesAFreeSpot) {
    for (int n : {1, 2}) {
        MatchState match;
        match.player(3 - n).x = 10;
        match.player(3 - n).y = 110;
        StuckRandom rnd;
        respawn(match, n, rnd);
        const Tank& me = match.player(n);
        EXPECT_GT(dist(10, 110, static_cast<std::int32_t>(me.x), static_cast<std::int32_t>(me.y)),
                  150);
        EXPECT_TRUE(me.x >= 10 && me.x <= 629 && me.y >= 110 && me.y <= 469);
    }
}

TEST(Respawn, AlwaysPlacesInsideTheBoxAndFarFromTheOther) {
    UniformRandom rnd(11);
    MatchState match;
    // (630, 470) lies one step outside the placement box, where a moving tank may stand, and
    // (500.5, 200.25) brings in rounding.
    const double others[][2] = {{10, 110}, {320, 290}, {629, 469}, {630, 470}, {500.5, 200.25}};
    for (const auto& o : others) {
        for (int i = 0; i < 2000; ++i) {
            match.player(2).x = o[0];
            match.player(2).y = o[1];
            respawn(match, 1, rnd);
            const Tank& p = match.player(1);
            ASSERT_TRUE(p.x >= 10 && p.x <= 629 && p.y >= 110 && p.y <= 469);
            ASSERT_EQ(p.x, std::floor(p.x));
            // An accepted rounded distance is at least 151, so the true one is above 150.5.
            // nearbyint rounds halves to even by default, as the rule does, so 500.5 counts as
            // 500.
            ASSERT_GT(std::hypot(p.x - std::nearbyint(o[0]), p.y - std::nearbyint(o[1])), 150.5);
        }
    }
}

}  // namespace
}  // namespace varnok
