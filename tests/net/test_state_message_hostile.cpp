/*
 * Overwrites single fields of an encoded match state with values the rules never produce and
 * checks what the receiver keeps after decoding them. A test typically encodes the same plausible
 * match, patches bytes at a fixed offset, decodes into a second copy of that match and compares
 * the result. Non-finite doubles must reject the message whole, while finite values out of range
 * are clamped, wrapped or, for shells, dropped. Many tests then run the decoded match on for some
 * frames, since a value can look fine on arrival and still break the rules a step later.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "MessageFakes.h"
#include "match/Rounding.h"
#include "match/Step.h"
#include "net/StateMessage.h"

namespace varnok {
namespace {

using testing::putF64;
using testing::putI32;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t imin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t imax = std::numeric_limits<std::int32_t>::max();

// A plausible match that hostile fields are written over.
MatchState honest() {
    // Every value set here already lies in the range the decoder keeps, so a difference after
    // decoding comes from the patched field. The two tanks differ in each value, which makes a
    // mix-up between players visible.
    MatchState match;
    const struct {
        double x, y;
        std::int32_t heading, speed, life, score;
    } tanks[] = {{200, 300, 64, 2, 100, 3}, {450, 200, -32, 0, 60, 1}};
    for (int n = 1; n <= 2; ++n) {
        Tank& p = match.player(n);
        const auto& t = tanks[n - 1];
        p.x = t.x;
        p.y = t.y;
        p.heading = t.heading;
        p.speed = t.speed;
        p.life = t.life;
        p.score = t.score;
        p.name = "Player " + std::to_string(n);
    }
    match.shell(1) = {300, 250, 10};
    match.weaponBonus.x = 100;
    match.weaponBonus.y = 400;
    match.repairBonus.x = 550;
    match.repairBonus.y = 420;
    return match;
}

// Frames after a message: nothing may leave the ranges the rules keep, and every value the
// rules round must stay an ordinary number.
void expectSaneAfterFrames(MatchState match) {
    testing::QuietSound sound;
    testing::SeededRandom rnd(7);
    for (int frame = 0; frame < 60; ++frame) {
        // No pairing is passed, so the decoded state alone drives these steps. The match was taken
        // by value, so the caller's copy stays as decoded.
        moveStep(match, sound, rnd);
        for (int n = 1; n <= 2; ++n) {
            const Tank& p = match.player(n);
            ASSERT_TRUE(p.x >= 10 && p.x <= 630 && p.y >= 110 && p.y <= 470) << "tank " << n;
            ASSERT_TRUE(p.heading >= -128 && p.heading <= 128);
            // The 1000 above the limit leaves room for gains during the 60 frames: a repair adds
            // 50 to a life that may already stand at the limit.
            ASSERT_TRUE(p.life >= 1 && p.life <= netCountLimit + 1000);
            ASSERT_TRUE(p.score >= 0 && p.score <= netCountLimit + 1000);
            ASSERT_TRUE(p.hasWeaponBonus == 0 || p.hasWeaponBonus == 1);
            const Shell& s = match.shell(n);
            // An x of 0 means no shell, and then y may hold anything finite, even -1e300. Only a
            // flying shell has to be inside the arena.
            ASSERT_TRUE(s.x == 0 || (s.x > 0 && s.x <= 640 && s.y >= 105 && s.y <= 480));
            ASSERT_TRUE(std::isfinite(s.y));
        }
        ASSERT_TRUE(match.weaponBonus.x >= 10 && match.weaponBonus.x <= 629 &&
                    match.weaponBonus.y >= 110 && match.weaponBonus.y <= 469);
        ASSERT_TRUE(match.repairBonus.x >= 10 && match.repairBonus.x <= 629 &&
                    match.repairBonus.y >= 110 && match.repairBonus.y <= 469);
    }
}

TEST(StateMessageHostile, NonFiniteFloatsRejectTheWholeMessage) {
    // The eight doubles fill bytes 8 to 71, and the integers start at 72. One bad double anywhere
    // in that block must refuse the message.
    for (std::size_t off = 8; off < 72; off += 8) {
        for (double bad : {nan, -nan, inf, -inf}) {
            StateMessage m = encodeState(honest());
            putI32(m, 112, 1);  // a changed life would show a partial apply
            putF64(m, off, bad);
            MatchState match = honest();
            EXPECT_FALSE(decodeState(match, m.data(), m.size())) << "offset " << off;
            // Comparing whole encodings covers every encoded field at once. It fails if the
            // decoder stores some fields before it has checked all the doubles, for example by
            // leaving life 1 where player 2 had 60.
            EXPECT_EQ(encodeState(match), encodeState(honest())) << "offset " << off;
        }
    }
}

// Doubles out of the arena: where the receiver puts them.
struct FloatCase {
    std::size_t offset;
    double sent;
    double tankX, tankY;  // expected tank 1, checked for offsets 40 and 48
};

TEST(StateMessageHostile, TankPositionsAreHeldInTheArena) {
    // Tanks are clamped to 10..630 by 110..470, so 630.5 becomes 630 while 629.999 is kept
    // exactly. Both coordinates are checked each time, so the one not patched must stay at 200 or
    // 300.
    const FloatCase cases[] = {
        {40, 1e308, 630, 300},       {40, -1e308, 10, 300},  {40, 0x1p-1074, 10, 300},
        {40, 630.5, 630, 300},       {40, 9.99, 10, 300},    {48, -0.0, 200, 110},
        {48, 109.5, 200, 110},       {48, 470.25, 200, 470}, {48, 3e9, 200, 470},
        {40, 629.999, 629.999, 300},
    };
    for (const FloatCase& c : cases) {
        StateMessage m = encodeState(honest());
        putF64(m, c.offset, c.sent);
        MatchState match = honest();
        ASSERT_TRUE(decodeState(match, m.data(), m.size()));
        EXPECT_EQ(match.player(1).x, c.tankX) << c.sent;
        EXPECT_EQ(match.player(1).y, c.tankY) << c.sent;
        expectSaneAfterFrames(match);
    }
}

TEST(StateMessageHostile, ShellsOutsideTheArenaAreGone) {
    struct ShellCase {
        double x, y;
        bool flying;
    };
    // Unlike a tank, a shell outside is removed and not pulled back to the edge. The limits 640,
    // 105 and 480 still count as inside, and x needs only to be above zero: the smallest positive
    // double still flies.
    const ShellCase cases[] = {
        {-3, 300, false},    {-0.0, 300, false},     {-1e308, 300, false}, {640.001, 300, false},
        {1e300, 300, false}, {300, 104.9, false},    {300, 480.1, false},  {300, -1e300, false},
        {640, 480, true},    {0x1p-1074, 105, true}, {320, 240, true},
    };
    for (const ShellCase& c : cases) {
        StateMessage m = encodeState(honest());
        putF64(m, 24, c.x);
        putF64(m, 32, c.y);
        MatchState match = honest();
        ASSERT_TRUE(decodeState(match, m.data(), m.size()));
        const Shell& s = match.shell(2);
        if (c.flying) {
            EXPECT_EQ(s.x, c.x);
        } else {
            // Compares bits because -0.0 == 0.0 holds for doubles: a stored -0.0 would pass a
            // plain comparison, but its sign bit fails this one.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(s.x), 0u) << c.x << "," << c.y;
        }
        EXPECT_EQ(s.y, c.y);  // a gone shell's y is never read; a flying one's is exact
        expectSaneAfterFrames(match);
    }
}

// Headings out of -128..128 are wrapped to the same direction; in range they are kept.
TEST(StateMessageHostile, HeadingsWrapIntoRange) {
    // For example, 129 becomes -127, 1000 becomes -24 and imin, a multiple of 256, becomes 0.
    const std::int32_t sent[] = {-128, 128,  0,     129,  -129, 256,        -256,
                                 384,  1000, -1000, imax, imin, imax - 127, imin + 1};
    for (std::size_t off : {88u, 92u, 96u, 100u}) {
        for (std::int32_t a : sent) {
            StateMessage m = encodeState(honest());
            putI32(m, off, a);
            MatchState match = honest();
            ASSERT_TRUE(decodeState(match, m.data(), m.size()));
            // The headings alternate between tank and shell: tank 1, shell 1, tank 2, shell 2.
            const std::int32_t got = off == 88   ? match.player(1).heading
                                     : off == 92 ? match.shell(1).heading
                                     : off == 96 ? match.player(2).heading
                                                 : match.shell(2).heading;
            EXPECT_TRUE(got >= -128 && got <= 128) << a;
            // The difference is taken in 64 bits because 0 - imin does not fit in 32.
            EXPECT_EQ((std::int64_t{got} - a) % 256, 0) << a << " became " << got;
            // -128 and 128 are the same direction, so the remainder check accepts either for the
            // other. This one demands that a value already in range is not rewritten.
            if (a >= -128 && a <= 128) {
                EXPECT_EQ(got, a);
            }
            expectSaneAfterFrames(match);
        }
    }
}

// Integers beyond what the rules produce, and what the receiver keeps of them.
struct IntCase {
    const char* field;
    std::size_t offset;
    std::int32_t sent;
    std::int32_t kept;
};

void PrintTo(const IntCase& c, std::ostream* os) {
    *os << c.field << " sent " << c.sent;
}

class StateMessageHostileInts : public ::testing::TestWithParam<IntCase> {};

TEST_P(StateMessageHostileInts, ClampedIntoTheirRange) {
    const IntCase& c = GetParam();
    StateMessage m = encodeState(honest());
    putI32(m, c.offset, c.sent);
    MatchState match = honest();
    ASSERT_TRUE(decodeState(match, m.data(), m.size()));
    // Read the field back through an honest encoding of the receiver's state.
    const StateMessage back = encodeState(match);
    std::int32_t got = 0;
    // Joins the four bytes with the lowest first: 629 is stored as 0x75, 0x02, 0, 0 and gives 117
    // + 2 * 256.
    for (std::size_t i = 0; i < 4; ++i) got |= std::int32_t{back[c.offset + i]} << (8 * i);
    EXPECT_EQ(got, c.kept) << c.field << " sent " << c.sent;
    expectSaneAfterFrames(match);
}

// The life fields lie in reverse order, player 2 at 112 and player 1 at 116, unlike speed, score
// and power. Life has a floor of 1 but score a floor of 0, so a message can't deliver a tank with
// no life left.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateMessageHostileInts,
    ::testing::Values(IntCase{"weaponBonusX", 72, imin, 10}, IntCase{"weaponBonusX", 72, imax, 629},
                      IntCase{"weaponBonusY", 76, 0, 110}, IntCase{"weaponBonusY", 76, 470, 469},
                      IntCase{"repairBonusX", 80, -5, 10}, IntCase{"repairBonusY", 84, imax, 469},
                      IntCase{"repairBonusX", 80, 629, 629}, IntCase{"spd1", 104, imax, 2},
                      IntCase{"spd1", 104, imin, -2}, IntCase{"spd2", 108, 1, 1},
                      IntCase{"spd2", 108, -2, -2}, IntCase{"life2", 112, imin, 1},
                      IntCase{"life2", 112, 0, 1}, IntCase{"life1", 116, imax, netCountLimit},
                      IntCase{"life1", 116, 150, 150}, IntCase{"score1", 120, -5, 0},
                      IntCase{"score2", 124, imax, netCountLimit}, IntCase{"score2", 124, 12, 12},
                      IntCase{"power1", 128, 7, 1}, IntCase{"power1", 128, imin, 0},
                      IntCase{"power2", 132, -1, 0}, IntCase{"power2", 132, 1, 1}),
    [](const auto& info) {
        // Test names must be unique within the suite, and fields repeat, so the case index is
        // appended.
        return std::string(info.param.field) + "_" + std::to_string(info.index);
    });

// A tank sent with the largest life it may keep can still take repairs without overflow.
TEST(StateMessageHostile, CappedLifeStillTakesRepairs) {
    StateMessage m = encodeState(honest());
    putI32(m, 116, imax);
    putI32(m, 72, 300);  // weapon bonus away from both tanks
    putI32(m, 80, 200);  // repair bonus right under tank 1 (200, 300)
    putI32(m, 84, 300);
    MatchState match = honest();
    match.player(1).speed = 0;
    ASSERT_TRUE(decodeState(match, m.data(), m.size()));
    // Decoding brought back the honest speed of 2. The tank has to stand still on the bonus at
    // (200, 300) for the coming step.
    match.player(1).speed = 0;
    testing::QuietSound sound;
    testing::SeededRandom rnd(3);
    moveStep(match, sound, rnd);
    // The step adds its 50 on top of the limit without clamping again, so the limit itself must
    // stay far enough below the largest int32.
    EXPECT_EQ(match.player(1).life, netCountLimit + 50);
}

TEST(StateMessageHostile, TankRoundingStaysDefinedAfterAnyMessage) {
    testing::SeededRandom rnd(99);
    for (int round = 0; round < 2000; ++round) {
        StateMessage m{};
        for (std::uint8_t& b : m) b = static_cast<std::uint8_t>(rnd.random(256));
        m[4] = 0;
        MatchState match = honest();
        decodeState(match, m.data(), m.size());
        for (int n = 1; n <= 2; ++n) {
            // Rounding to an int32 is only defined for values that fit one. The arena limits are
            // whole numbers, so rounding can't cross them: 629.5 goes to 630, still inside. The
            // decode result is ignored because a refused message must leave the tanks in range
            // too.
            const std::int32_t rx = roundHalfEven(match.player(n).x);
            const std::int32_t ry = roundHalfEven(match.player(n).y);
            ASSERT_TRUE(rx >= 10 && rx <= 630 && ry >= 110 && ry <= 470);
        }
        // Runs the frames for 20 of the 2000 rounds, as each run costs 60 steps.
        if (round % 100 == 0) expectSaneAfterFrames(match);
    }
}

}  // namespace
}  // namespace varnok
