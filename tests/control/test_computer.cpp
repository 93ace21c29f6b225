/*
 * Checks the computer player's single decision, computerTick, on hand-placed tanks and bonuses,
 * one tick at a time. A tick picks the nearest target after the bonuses' head starts, sets the
 * speed to 0 or 2, turns by 4 or not at all, and may fire. Headings count 256 to the full turn: 0
 * is up, 64 right, -64 left and 128 down. The cases sit on both sides of each threshold, and many
 * run for both players, so a rule that holds for only one of them shows up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "control/Computer.h"
#include "match/Arena.h"
#include "match/Fakes.h"
#include "match/Geometry.h"

namespace varnok {
namespace {

using testing::RecordingSound;

// Player `me` is the computer at (320, 290); the other player is a person at (ex, ey).
// Both bonuses lie far off in the bottom corners unless a test moves them.
// The level of the default interval.
constexpr std::int32_t defaultLevel = 7;

// The expression 3 - me names the other player, 1 for 2 and 2 for 1. The weapon bonus is 309 units
// off sideways alone, so even with its head start of 50 it loses to an enemy at 200, and tests
// that only place the enemy can rely on the enemy being the target.
MatchState duel(int me, double ex, double ey) {
    MatchState match = testing::arenaWith(320, 290, 320, 290);
    match.player(3 - me).x = ex;
    match.player(3 - me).y = ey;
    match.player(me).x = 320;
    match.player(me).y = 290;
    match.player(me).human = false;
    match.weaponBonus.x = 629;
    match.weaponBonus.y = 469;
    match.repairBonus.x = 10;
    match.repairBonus.y = 469;
    return match;
}

// The enemy is 10 units away and dead ahead, where a computer would fire and stop, so any decision
// taken for a person would show in the speed or the shell.
TEST(ComputerTick, BothHumanChangesNothing) {
    MatchState match = duel(1, 330, 290);
    match.player(1).human = true;
    match.player(1).speed = -2;
    match.player(1).heading = 64;
    RecordingSound sound;
    computerTick(match, defaultLevel, sound);
    EXPECT_EQ(match.player(1).speed, -2);
    EXPECT_EQ(match.player(1).heading, 64);
    EXPECT_EQ(match.shell(1).x, 0);
    EXPECT_TRUE(sound.plays.empty());
}

struct AimCase {
    double ex, ey;
    std::int32_t aim;  // heading toward the enemy, checked first
    std::int32_t heading;
    bool fires;
};

// The difference is taken without wrapping round the circle. Toward 64, heading 53 is 11 off and
// fires, while 52 is 12 off and does not. Heading 127 toward -127 counts as 254 off and holds
// fire, though the two directions nearly coincide.
TEST(ComputerTick, FiresWhenThePlainAimDifferenceIsBelowTwelve) {
    const AimCase cases[] = {
        {520, 290, 64, 52, false},
        {520, 290, 64, 53, true},
        {520, 290, 64, 75, true},
        {520, 290, 64, 76, false},
        {520, 290, 64, 64, true},
        // Within two units of the enemy, but the plain difference is 254.
        {319, 340, -127, 127, false},
        {319, 340, -127, -128, true},
    };
    for (int me : {1, 2}) {
        for (const auto& c : cases) {
            MatchState match = duel(me, c.ex, c.ey);
            ASSERT_EQ(
                heading(320, 290, static_cast<std::int32_t>(c.ex), static_cast<std::int32_t>(c.ey)),
                c.aim);
            match.player(me).heading = c.heading;
            RecordingSound sound;
            computerTick(match, defaultLevel, sound);
            EXPECT_EQ(match.shell(me).x > 0, c.fires) << "ang " << c.heading << " aim " << c.aim;
            // Firing comes before turning: from heading 53 toward 64 the tank turns to 57, but its
            // shell keeps 53. Without a shot the shell's heading stays 0.
            EXPECT_EQ(match.shell(me).heading, c.fires ? c.heading : 0)
                << "fired with the heading before the turn";
            EXPECT_EQ(match.shell(3 - me).x, 0);
        }
    }
}

// The aim is exact, so only the shell already in flight, marked by its nonzero x, holds back the
// shot.
TEST(ComputerTick, DoesNotFireWhileItsShellIsInFlight) {
    MatchState match = duel(1, 520, 290);
    match.player(1).heading = 64;
    match.shell(1) = Shell{100, 200, 5};
    RecordingSound sound;
    computerTick(match, defaultLevel, sound);
    EXPECT_TRUE(sound.plays.empty());
    EXPECT_EQ(match.shell(1).x, 100);
}

// Weapon straight up (heading 0), repair straight right (64), enemy straight left (-64),
// so the turn from heading 0 shows the choice: none, +4, -4.
struct TargetCase {
    std::int32_t weaponAt, repairAt, enemyAt;  // plain distances
    std::int32_t hasWeaponBonus, life;
    std::int32_t turnedTo;
};

// The weapon's distance counts 50 less and the repair's 35 less, while the enemy's counts in full.
// Weapon at 85 and repair at 70 both come to 35, and ties go to weapon, then repair, then enemy. A
// tank that has the weapon bonus leaves the weapon out, and life plays no part.
TEST(ComputerTick, HeadsForTheNearestBiasedTarget) {
    const TargetCase cases[] = {
        {100, 100, 200, 0, 100, 0},   // weapon 50 < repair 65
        {85, 70, 200, 0, 100, 0},     // 35 = 35: the earlier, weapon
        {200, 135, 100, 0, 100, 4},   // repair 100 = enemy 100: repair
        {250, 200, 150, 0, 100, -4},  // enemy 150 < repair 165, weapon 200
        {10, 100, 200, 1, 100, 4},    // holding the weapon: repair
        {10, 100, 200, 1, 10, 4},     // low life seeks repair no more readily
        {10, 100, 200, 1, 5000, 4},   // nor full life less
        {60, 140, 100, 0, 100, 0},    // weapon 10 beats the enemy at 100
    };
    for (int me : {1, 2}) {
        for (const auto& c : cases) {
            MatchState match = duel(me, 320 - c.enemyAt, 290);
            match.weaponBonus.x = 320;
            match.weaponBonus.y = 290 - c.weaponAt;
            match.repairBonus.x = 320 + c.repairAt;
            match.repairBonus.y = 290;
            match.player(me).hasWeaponBonus = c.hasWeaponBonus;
            match.player(me).life = c.life;
            match.player(me).heading = 0;
            RecordingSound sound;
            computerTick(match, defaultLevel, sound);
            EXPECT_EQ(match.player(me).heading, c.turnedTo) << "case " << &c - cases;
            EXPECT_EQ(match.player(me).speed, 2) << "case " << &c - cases;
        }
    }
}

struct BonusStopCase {
    std::int32_t biased, error;
    bool stops;
};

// The tank stops when the biased distance is below 35 and its heading is more than 4 off, since
// driving on would carry it past the bonus. For the weapon, a biased 34 is a plain 84, which puts
// it at x 404.
TEST(ComputerTick, StopsToTurnOnTheSpotNearABonusItFacesAwayFrom) {
    const BonusStopCase cases[] = {
        {35, 60, false}, {34, 4, false}, {34, 5, true},  {34, -5, true},
        {34, -4, false}, {0, 60, true},  {-35, 5, true}, {20, 0, false},
    };
    for (bool weapon : {true, false}) {
        for (const auto& c : cases) {
            // The enemy is 280 units off sideways alone, so the bonus under test, at most 35 after
            // its bias, is the target in each case.
            MatchState match = duel(1, 600, 450);
            // Bonus straight right: heading 64.
            const std::int32_t plain = c.biased + (weapon ? 50 : 35);
            (weapon ? match.weaponBonus.x : match.repairBonus.x) = 320 + plain;
            (weapon ? match.weaponBonus.y : match.repairBonus.y) = 290;
            if (!weapon) match.player(1).hasWeaponBonus = 1;
            match.player(1).heading = 64 + c.error;
            RecordingSound sound;
            computerTick(match, defaultLevel, sound);
            EXPECT_EQ(match.player(1).speed, c.stops ? 0 : 2)
                << (weapon ? "weapon " : "repair ") << c.biased << " error " << c.error;
        }
    }
}

struct EnemyStopCase {
    std::int32_t hasWeaponBonus, level, distance;
    bool stops;
};

// The stop distance is 10 times the level plus 5, or plus 60 with the weapon bonus, and the tank
// stops only strictly inside it. Level 7 gives 75 and 130. Level -6 with the weapon gives 0, so
// even an enemy on the same spot does not stop the tank.
TEST(ComputerTick, StopsShortOfTheEnemyByLevelAndWeapon) {
    const EnemyStopCase cases[] = {
        {0, 7, 75, false},
        {0, 7, 74, true},
        {1, 7, 130, false},
        {1, 7, 129, true},
        {0, 0, 5, false},
        {0, 0, 4, true},
        {0, -1, 0, false},
        {1, -6, 0, false},
        {1, -5, 9, true},
        {0, 10, 104, true},
        {0, 10, 105, false},
        // Huge levels must not overflow the stop distance.
        {0, std::numeric_limits<std::int32_t>::max(), 200, true},
        {1, std::numeric_limits<std::int32_t>::min(), 0, false},
    };
    for (int me : {1, 2}) {
        for (const auto& c : cases) {
            MatchState match = duel(me, 320 - c.distance, 290);
            match.player(me).hasWeaponBonus = c.hasWeaponBonus;
            match.player(me).heading = -64;
            RecordingSound sound;
            computerTick(match, c.level, sound);
            EXPECT_EQ(match.player(me).speed, c.stops ? 0 : 2)
                << "power " << c.hasWeaponBonus << " level " << c.level << " at " << c.distance;
        }
    }
}

struct TurnCase {
    double ex, ey;
    std::int32_t target;  // checked first
    std::int32_t heading, turnedTo;
};

// A heading less than 4 short of the target is kept, but one past it by even 1 turns back a full
// 4: 61 stays, 65 becomes 61. At exactly half a turn the way depends on the side: -64 toward 64
// goes down to -68, while 64 toward -64 goes up to 68. Results beyond 128 either way wrap by 256,
// so -128 - 4 = -132 becomes 124.
TEST(ComputerTick, TurnsFourTheShorterWay) {
    const TurnCase cases[] = {
        {520, 290, 64, 64, 64},    {520, 290, 64, 61, 61},     {520, 290, 64, 63, 63},
        {520, 290, 64, 60, 64},    {520, 290, 64, -63, -59},   {520, 290, 64, -64, -68},
        {520, 290, 64, -128, 124}, {520, 290, 64, 65, 61},     {520, 290, 64, 66, 62},
        {520, 290, 64, 128, 124},  {120, 290, -64, 64, 68},    {120, 290, -64, 128, -124},
        {120, 290, -64, 63, 59},   {320, 470, 128, -128, 124}, {319, 470, -128, 128, -124},
        {320, 110, 0, 128, -124},  {320, 110, 0, -128, 124},
    };
    for (int me : {1, 2}) {
        for (const auto& c : cases) {
            MatchState match = duel(me, c.ex, c.ey);
            ASSERT_EQ(
                heading(320, 290, static_cast<std::int32_t>(c.ex), static_cast<std::int32_t>(c.ey)),
                c.target);
            match.player(me).heading = c.heading;
            RecordingSound sound;
            computerTick(match, defaultLevel, sound);
            EXPECT_EQ(match.player(me).heading, c.turnedTo)
                << "from " << c.heading << " toward " << c.target;
        }
    }
}

// At 66 the heading is 2 past 64 and turns back to 62. That is 2 short, inside the margin that is
// kept, so the tank never swings to and fro.
TEST(ComputerTick, SmallErrorOvershootsOnceThenHolds) {
    MatchState match = duel(1, 520, 290);
    match.player(1).heading = 66;
    RecordingSound sound;
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        computerTick(match, defaultLevel, sound);
        seen.push_back(match.player(1).heading);
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{62, 62, 62, 62}));
}

TEST(ComputerTick, BothComputersDecidePlayerOneFirst) {
    MatchState match = duel(1, 520, 290);
    match.player(2).human = false;
    match.player(1).heading = 64;
    match.player(2).heading = -64;
    testing::ShellOrderSound sound(match);
    computerTick(match, defaultLevel, sound);
    ASSERT_EQ(sound.shellsAtPlay.size(), 2u);
    // Each entry holds both shells' x at the moment of a play. The first shows none yet, so the
    // sound comes before the shell is placed; the second shows player 1's shell already out at
    // 320.
    EXPECT_EQ(sound.shellsAtPlay[0], std::make_pair(0.0, 0.0));
    EXPECT_EQ(sound.shellsAtPlay[1], std::make_pair(320.0, 0.0));
    EXPECT_EQ(match.shell(2).x, 520);
}

// Halves round to the even number: 15 gives 1.5, hence 2 and level 8, and 25 gives 2.5, hence also
// 2 and level 8. The largest interval gives 429496729.5, which rounds up to the even 429496730.
TEST(ComputerLevelFor, TenMinusTheRoundedTenthOfTheInterval) {
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {30, 7},
        {15, 8},
        {25, 8},
        {100, 0},
        {105, 0},
        {106, -1},
        {0, 10},
        {4, 10},
        {5, 10},
        {6, 9},
        {std::numeric_limits<std::uint32_t>::max(), 10 - 429496730},
    };
    for (const auto& [interval, level] : cases)
        EXPECT_EQ(computerLevelFor(interval), level) << interval;
}

}  // namespace
}  // namespace varnok
