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
    std::int32_t ang, spd;
    double endX, endY;
};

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
            MatchState st = arenaWith(200, 200, 400, 400);
            Tank& t = st.player(n);
            t.x = c.x;
            t.y = c.y;
            t.ang = c.ang;
            t.spd = c.spd;
            RecordingSound sound;
            ScriptedRandom rnd;
            moveStep(st, sound, rnd);
            EXPECT_NEAR(t.x, c.endX, 1e-9) << n << ": " << c.x << "," << c.y << " ang " << c.ang;
            EXPECT_NEAR(t.y, c.endY, 1e-9) << n << ": " << c.x << "," << c.y << " ang " << c.ang;
            EXPECT_EQ(t.ang, c.ang);
        }
    }
}

TEST(MoveStep, TankAgainstAWallTurnsAndDrivesAway) {
    MatchState st = arenaWith(630, 300, 200, 200);
    st.player(1).spd = 2;
    st.player(1).ang = 64;
    RecordingSound sound;
    ScriptedRandom rnd;
    moveStep(st, sound, rnd);
    EXPECT_EQ(st.player(1).x, 630);
    st.player(1).ang = -64;
    moveStep(st, sound, rnd);
    EXPECT_EQ(st.player(1).x, 628);
    EXPECT_EQ(st.player(1).y, 300);
}

TEST(MoveStep, ShellSpeedFollowsItsOwnersPowerAtEveryStep) {
    for (int n : {1, 2}) {
        MatchState st = arenaWith(100, 150, 150, 450);
        st.shell(n) = Shell{300, 300, 64};
        RecordingSound sound;
        ScriptedRandom rnd;
        moveStep(st, sound, rnd);
        EXPECT_EQ(st.shell(n).x, 304);
        st.player(n).power = 1;
        moveStep(st, sound, rnd);
        EXPECT_EQ(st.shell(n).x, 312);
        EXPECT_EQ(st.shell(n).y, 300);
        st.player(3 - n).power = 0;
        st.player(n).power = 0;
        moveStep(st, sound, rnd);
        EXPECT_EQ(st.shell(n).x, 316);
        EXPECT_EQ(st.shell(3 - n).x, 0) << "a shell not in flight stays put";
    }
}

struct ShellLeaveCase {
    double x, y;
    std::int32_t ang;
    bool gone;
    double endY;
};

TEST(MoveStep, ShellLeavesTheArena) {
    const ShellLeaveCase cases[] = {
        {300, 108.5, 0, true, 104.5}, {300, 109, 0, false, 105},  {300, 476, 128, false, 480},
        {300, 477, 128, true, 481},   {4, 300, -64, true, 300},   {3, 300, -64, true, 300},
        {5, 300, -64, false, 300},    {636, 300, 64, false, 300}, {637, 300, 64, true, 300},
    };
    for (int n : {1, 2}) {
        for (const auto& c : cases) {
            MatchState st = arenaWith(200, 200, 400, 400);
            st.shell(n) = Shell{c.x, c.y, c.ang};
            RecordingSound sound;
            ScriptedRandom rnd;
            moveStep(st, sound, rnd);
            const Shell& s = st.shell(n);
            EXPECT_EQ(s.x == 0, c.gone) << c.x << "," << c.y;
            EXPECT_NEAR(s.y, c.endY, 1e-9) << "y is left as it is";
        }
    }
}

TEST(MoveStep, SpinRunsUpAndWrapsPastMinus128) {
    MatchState st = arenaWith(200, 200, 400, 400);
    RecordingSound sound;
    ScriptedRandom rnd;
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 300; ++i) {
        moveStep(st, sound, rnd);
        seen.push_back(st.spin);
    }
    std::int32_t expected = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        expected = expected == 128 ? -126 : expected + 2;
        ASSERT_EQ(seen[i], expected) << "step " << i;
        ASSERT_NE(seen[i], -128);
    }
    EXPECT_EQ(seen[63], 128);
    EXPECT_EQ(seen[64], -126);
}

TEST(MoveStep, TanksMoveBeforeShellsAndShellsBeforeTheHitTest) {
    // Tank 1 drives into the path of shell 2; the shell's move closes the gap to 13.
    MatchState st = arenaWith(300, 300, 500, 450);
    st.player(1).spd = 2;
    st.player(1).ang = 64;               // to 302
    st.shell(2) = Shell{319, 300, -64};  // to 315
    RecordingSound sound;
    ScriptedRandom rnd;
    moveStep(st, sound, rnd);
    EXPECT_EQ(st.player(1).life, 90);
    EXPECT_EQ(st.shell(2).x, 0);
    EXPECT_EQ(sound.plays, std::vector<int>{soundGoal});
}

TEST(FirstValues, StartingPlacesHeadingsAndBonuses) {
    MatchState st;
    st.shell(1).x = 50;
    st.shell(2).x = 60;
    st.spin = 40;
    st.player(1).score = 9;
    ScriptedRandom rnd{1, 2, 3, 4};
    firstValues(st, rnd);
    EXPECT_EQ(rnd.limits, (std::vector<std::int32_t>{620, 360, 620, 360}));
    EXPECT_EQ(st.weaponBonus.x, 11);
    EXPECT_EQ(st.weaponBonus.y, 112);
    EXPECT_EQ(st.repairBonus.x, 13);
    EXPECT_EQ(st.repairBonus.y, 114);
    const Tank& p1 = st.player(1);
    const Tank& p2 = st.player(2);
    EXPECT_EQ(p1.ang, 96);
    EXPECT_EQ(p2.ang, -32);
    EXPECT_EQ(p1.x, 30);
    EXPECT_EQ(p1.y, 130);
    EXPECT_EQ(p2.x, 610);
    EXPECT_EQ(p2.y, 450);
    for (const auto* p : {&p1, &p2}) {
        EXPECT_EQ(p->life, 100);
        EXPECT_EQ(p->score, 0);
    }
    EXPECT_EQ(st.shell(1).x, 0);
    EXPECT_EQ(st.shell(2).x, 0);
    EXPECT_EQ(st.spin, 0);
}

// A bonus may be placed under a tank at the start; nothing waits for the tank to move: the
// first step's pick-up test gives it to the tank.
TEST(FirstValues, BonusPlacedUnderATankIsTakenInTheFirstStep) {
    MatchState st;
    // Weapon bonus at (30, 130) under tank 1, repair bonus at (610, 450) under tank 2; then
    // the places the bonuses go to once taken.
    ScriptedRandom rnd{20, 20, 600, 340};
    firstValues(st, rnd);
    ASSERT_EQ(st.weaponBonus.x, 30);
    ASSERT_EQ(st.weaponBonus.y, 130);
    ASSERT_EQ(st.repairBonus.x, 610);
    ASSERT_EQ(st.repairBonus.y, 450);
    rnd.push({290, 90, 300, 100});
    RecordingSound sound;
    moveStep(st, sound, rnd);
    EXPECT_EQ(st.player(1).power, 1);
    EXPECT_EQ(st.player(1).life, 100);
    EXPECT_EQ(st.player(2).power, 0);
    EXPECT_EQ(st.player(2).life, 150);
    EXPECT_EQ(st.weaponBonus.x, 300);
    EXPECT_EQ(st.weaponBonus.y, 200);
    EXPECT_EQ(st.repairBonus.x, 310);
    EXPECT_EQ(st.repairBonus.y, 210);
    EXPECT_EQ(sound.plays, (std::vector<int>{soundGoal, soundGoal}));
    EXPECT_TRUE(rnd.queue.empty());
}

}  // namespace
}  // namespace varnok
