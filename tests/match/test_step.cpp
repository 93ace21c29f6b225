/*
 * Runs moveStep and firstValues on whole match states and checks the places, lives, scores and
 * sounds they leave behind. A test builds a match with arenaWith or firstValues, sets the fields
 * it cares about, then steps it with a recording sound and a scripted random source. One step
 * moves tanks and shells, advances the spin, and tests for hits and bonus pick-ups, so tanks that
 * play no part in a case are placed well away from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "match/Arena.h"
#include "match/Fakes.h"
#include "match/Step.h"

namespace varnok {
namespace {

using testing::arenaWith;
using testing::RecordingSound;
using testing::ScriptedRandom;

struct TankMoveCase {
    double x, y;
    // Headings turn clockwise from up, 128 being half a turn: 0 lowers y, 64 raises x, 128 raises
    // y and -64 lowers x. A negative speed drives backwards without changing the heading.
    std::int32_t heading, speed;
    double endX, endY;
};

// A moving tank is held to x 10 to 630 and y 115 to 470, each axis by itself. From x 629 at speed
// 2 it would reach 631 and stops at 630; from y 112 heading right it ends at 302, 115, pulled in
// on the axis it wasn't moving along.
TEST(MoveStep, TanksMoveAlongTheirHeadingAndStayInTheBox) {
    const TankMoveCase cases[] = {
        {300, 300, 64, 2, 302, 300},
        {300, 300, -64, 2, 298, 300},
        {300, 300, 0, 2, 300, 298},
        {300, 300, 128, 2, 300, 302},
        {300, 300, 64, -2, 298, 300},
        {629, 300, 64, 2, 630, 300},
        {11, 300, -64, 2, 10, 300},
        {300, 116, 0, 2, 300, 115},
        {300, 469, 128, 2, 300, 470},
        {630, 470, 96, 2, 630, 470},
        {10, 115, -32, 2, 10, 115},
        // Placed in the rows the moving box leaves out: stays while standing, held once moving.
        {300, 112, 0, 0, 300, 112},
        {300, 112, 64, 2, 302, 115},
        // Outside the box but standing: neither moved nor held.
        {700, 50, 64, 0, 700, 50},
    };
    for (int n : {1, 2}) {
        for (const auto& c : cases) {
            // Every case gets a fresh match, because a step changes more than the tank under test.
            MatchState match = arenaWith(200, 200, 400, 400);
            Tank& t = match.player(n);
            t.x = c.x;
            t.y = c.y;
            t.heading = c.heading;
            t.speed = c.speed;
            RecordingSound sound;
            ScriptedRandom rnd;
            moveStep(match, sound, rnd);
            EXPECT_NEAR(t.x, c.endX, 1e-9)
                << n << ": " << c.x << "," << c.y << " ang " << c.heading;
            EXPECT_NEAR(t.y, c.endY, 1e-9)
                << n << ": " << c.x << "," << c.y << " ang " << c.heading;
            EXPECT_EQ(t.heading, c.heading);
        }
    }
}

TEST(MoveStep, TankAgainstAWallTurnsAndDrivesAway) {
    MatchState match = arenaWith(630, 300, 200, 200);
    match.player(1).speed = 2;
    match.player(1).heading = 64;
    RecordingSound sound;
    ScriptedRandom rnd;
    moveStep(match, sound, rnd);
    // The step would end at 632, so x is held at 630. Speed survives the hold: turning the heading
    // alone is enough to reach 628 in the next step.
    EXPECT_EQ(match.player(1).x, 630);
    match.player(1).heading = -64;
    moveStep(match, sound, rnd);
    EXPECT_EQ(match.player(1).x, 628);
    EXPECT_EQ(match.player(1).y, 300);
}

// The owner's hasWeaponBonus is read at each step, not fixed when the shell is fired: 4 px without
// it and 8 with it, so x runs 300, 304, 312, 316 as the bonus comes and goes in mid-flight.
TEST(MoveStep, ShellSpeedFollowsItsOwnersPowerAtEveryStep) {
    for (int n : {1, 2}) {
        MatchState match = arenaWith(100, 150, 150, 450);
        match.shell(n) = Shell{300, 300, 64};
        RecordingSound sound;
        ScriptedRandom rnd;
        moveStep(match, sound, rnd);
        EXPECT_EQ(match.shell(n).x, 304);
        match.player(n).hasWeaponBonus = 1;
        moveStep(match, sound, rnd);
        EXPECT_EQ(match.shell(n).x, 312);
        EXPECT_EQ(match.shell(n).y, 300);
        match.player(3 - n).hasWeaponBonus = 0;
        match.player(n).hasWeaponBonus = 0;
        moveStep(match, sound, rnd);
        EXPECT_EQ(match.shell(n).x, 316);
        EXPECT_EQ(match.shell(3 - n).x, 0) << "a shell not in flight stays put";
    }
}

struct ShellLeaveCase {
    double x, y;
    std::int32_t heading;
    bool gone;
    double endY;
};

// The limits apply to the place after the 4 px move. A shell flies on at y 105 and 480 but is gone
// at 104.5 and 481; across, it flies on at x 1 and 640 but is gone at 0 and 641.
TEST(MoveStep, ShellLeavesTheArena) {
    const ShellLeaveCase cases[] = {
        {300, 108.5, 0, true, 104.5}, {300, 109, 0, false, 105},  {300, 476, 128, false, 480},
        {300, 477, 128, true, 481},   {4, 300, -64, true, 300},   {3, 300, -64, true, 300},
        {5, 300, -64, false, 300},    {636, 300, 64, false, 300}, {637, 300, 64, true, 300},
    };
    for (int n : {1, 2}) {
        for (const auto& c : cases) {
            MatchState match = arenaWith(200, 200, 400, 400);
            match.shell(n) = Shell{c.x, c.y, c.heading};
            RecordingSound sound;
            ScriptedRandom rnd;
            moveStep(match, sound, rnd);
            const Shell& s = match.shell(n);
            // An x of 0 is the mark of a shell not in flight, so leaving clears x only and y keeps
            // its moved value.
            EXPECT_EQ(s.x == 0, c.gone) << c.x << "," << c.y;
            EXPECT_NEAR(s.y, c.endY, 1e-9) << "y is left as it is";
        }
    }
}

TEST(MoveStep, SpinRunsUpAndWrapsPastMinus128) {
    MatchState match = arenaWith(200, 200, 400, 400);
    RecordingSound sound;
    ScriptedRandom rnd;
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 300; ++i) {
        moveStep(match, sound, rnd);
        seen.push_back(match.spin);
    }
    std::int32_t expected = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Going past 128 takes off 256, so 130 becomes -126 and -128 never appears. A round has
        // 128 values, so 300 steps cross the wrap twice.
        expected = expected == 128 ? -126 : expected + 2;
        ASSERT_EQ(seen[i], expected) << "step " << i;
        ASSERT_NE(seen[i], -128);
    }
    EXPECT_EQ(seen[63], 128);
    EXPECT_EQ(seen[64], -126);
}

// The gap starts at 19. The tank's move alone would leave 17 and the shell's alone 15; only a hit
// test that runs after both sees 13.
TEST(MoveStep, TanksMoveBeforeShellsAndShellsBeforeTheHitTest) {
    // Tank 1 drives into the path of shell 2; the shell's move closes the gap to 13.
    MatchState match = arenaWith(300, 300, 500, 450);
    match.player(1).speed = 2;
    match.player(1).heading = 64;           // to 302
    match.shell(2) = Shell{319, 300, -64};  // to 315
    RecordingSound sound;
    ScriptedRandom rnd;
    moveStep(match, sound, rnd);
    EXPECT_EQ(match.player(1).life, 90);
    EXPECT_EQ(match.shell(2).x, 0);
    EXPECT_EQ(sound.plays, std::vector<int>{soundGoal});
}

TEST(FirstValues, StartingPlacesHeadingsAndBonuses) {
    MatchState match;
    // Values left from earlier play, which firstValues must overwrite.
    match.shell(1).x = 50;
    match.shell(2).x = 60;
    match.spin = 40;
    match.player(1).score = 9;
    ScriptedRandom rnd{1, 2, 3, 4};
    firstValues(match, rnd);
    // Four draws in a fixed order: weapon bonus x and y, then repair bonus x and y. Each x is the
    // draw plus 10 and each y the draw plus 110, so 1 and 2 give 11 and 112. Changing the order
    // would shift every scripted place.
    EXPECT_EQ(rnd.limits, (std::vector<std::int32_t>{620, 360, 620, 360}));
    EXPECT_EQ(match.weaponBonus.x, 11);
    EXPECT_EQ(match.weaponBonus.y, 112);
    EXPECT_EQ(match.repairBonus.x, 13);
    EXPECT_EQ(match.repairBonus.y, 114);
    const Tank& p1 = match.player(1);
    const Tank& p2 = match.player(2);
    EXPECT_EQ(p1.heading, 96);
    EXPECT_EQ(p2.heading, -32);
    EXPECT_EQ(p1.x, 30);
    EXPECT_EQ(p1.y, 130);
    EXPECT_EQ(p2.x, 610);
    EXPECT_EQ(p2.y, 450);
    for (const auto* p : {&p1, &p2}) {
        EXPECT_EQ(p->life, 100);
        EXPECT_EQ(p->score, 0);
    }
    EXPECT_EQ(match.shell(1).x, 0);
    EXPECT_EQ(match.shell(2).x, 0);
    EXPECT_EQ(match.spin, 0);
}

// A bonus may be placed under a tank at the start; nothing waits for the tank to move: the
// first step's pick-up test gives it to the tank.
TEST(FirstValues, BonusPlacedUnderATankIsTakenInTheFirstStep) {
    MatchState match;
    // Weapon bonus at (30, 130) under tank 1, repair bonus at (610, 450) under tank 2; then
    // the places the bonuses go to once taken.
    ScriptedRandom rnd{20, 20, 600, 340};
    firstValues(match, rnd);
    ASSERT_EQ(match.weaponBonus.x, 30);
    ASSERT_EQ(match.weaponBonus.y, 130);
    ASSERT_EQ(match.repairBonus.x, 610);
    ASSERT_EQ(match.repairBonus.y, 450);
    // The weapon bonus is taken and placed anew first, at 290 + 10 and 90 + 110; the repair bonus
    // then uses the last two draws.
    rnd.push({290, 90, 300, 100});
    RecordingSound sound;
    moveStep(match, sound, rnd);
    EXPECT_EQ(match.player(1).hasWeaponBonus, 1);
    EXPECT_EQ(match.player(1).life, 100);
    EXPECT_EQ(match.player(2).hasWeaponBonus, 0);
    // Repair may lift life above the 100 a tank starts with.
    EXPECT_EQ(match.player(2).life, 150);
    EXPECT_EQ(match.weaponBonus.x, 300);
    EXPECT_EQ(match.weaponBonus.y, 200);
    EXPECT_EQ(match.repairBonus.x, 310);
    EXPECT_EQ(match.repairBonus.y, 210);
    EXPECT_EQ(sound.plays, (std::vector<int>{soundGoal, soundGoal}));
    // An empty queue shows that each bonus drew just one new place.
    EXPECT_TRUE(rnd.queue.empty());
}

}  // namespace
}  // namespace varnok
