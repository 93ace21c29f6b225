/*
 * Checks firing and one frame of collision handling on matches built by arenaWith. Each collision
 * test puts shells, tanks and bonuses at chosen distances, calls collisions and compares the
 * state, and mostly the recorded sounds, with what the rules give. Most of them script the
 * randomness, and the queue throws when it runs dry, so an unexpected new placement fails the
 * test. A pair of draws a, b stands for the place (a + 10, b + 110), from which the expected
 * coordinates follow. Placements use up the queue in turn, so the results also pin the order of
 * the collision rules.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "match/Arena.h"
#include "match/Combat.h"
#include "match/Fakes.h"
#include "match/Geometry.h"
#include "match/Rounding.h"
#include "match/UniformRandom.h"

namespace varnok {
namespace {

using testing::arenaWith;
using testing::RecordingSound;
using testing::ScriptedRandom;
using Plays = std::vector<int>;

TEST(Fire, LaunchesFromTheTankUnlessAShellIsInFlight) {
    struct Case {
        double shellX;
        bool fires;
    };
    const Case cases[] = {{0, true}, {-3, true}, {0.25, false}, {400, false}};
    for (int n : {1, 2}) {
        for (const auto& c : cases) {
            MatchState match = arenaWith(100.5, 200.25, 300.75, 400.5);
            match.player(n).heading = -77;
            // The y of 9 and heading of 5 match no tank value, so a blocked shot that still
            // changed the shell would show.
            match.shell(n) = Shell{c.shellX, 9, 5};
            RecordingSound sound;
            fire(match, sound, n);
            const Shell& s = match.shell(n);
            if (c.fires) {
                EXPECT_EQ(sound.plays, Plays{soundFire});
                EXPECT_EQ(s.x, match.player(n).x);
                EXPECT_EQ(s.y, match.player(n).y);
                EXPECT_EQ(s.heading, -77);
            } else {
                EXPECT_TRUE(sound.plays.empty());
                EXPECT_EQ(s.x, c.shellX);
                EXPECT_EQ(s.y, 9);
                EXPECT_EQ(s.heading, 5);
            }
            // 3 - n turns 1 into 2 and 2 into 1; the tests use it throughout to name the opponent.
            EXPECT_EQ(match.shell(3 - n).x, 0) << "the other shell is untouched";
        }
    }
}

// Shell of `shooter` placed at an offset from the other tank.
struct HitCase {
    // Added to the target's place at (300, 300). Halves matter here, because their rounding
    // decides some of the cases.
    double dx, dy;
    bool hits;
};

// Rounding happens twice: coordinates go to the nearest whole number, halves to the even one, and
// then the distance is rounded too. So 13.5 to the left misses although the raw distance is below
// 14: 286.5 becomes 286, which is 14 away.
TEST(Collisions, ShellHitsBelowFourteen) {
    const HitCase cases[] = {
        {13, 0, true},     {14, 0, false}, {0, -13, true}, {9, 9, true},  // 12.7 rounds to 13
        {10, 10, false},                                                  // 14.1 rounds to 14
        {12.5, 0, true},                                                  // 312.5 counts as 312
        {13.5, 0, false},                                                 // 313.5 counts as 314
        {-13.5, 0, false},                                                // 286.5 counts as 286
    };
    for (int shooter : {1, 2}) {
        const int target = 3 - shooter;
        for (const auto& c : cases) {
            MatchState match = arenaWith(100, 200, 100, 200);
            match.player(target).x = 300;
            match.player(target).y = 300;
            match.shell(shooter) = Shell{300 + c.dx, 300 + c.dy, 0};
            RecordingSound sound;
            // The queue is empty because a target with life 100 survives the hit at 90 and needs
            // no new place; any draw would throw.
            ScriptedRandom rnd;
            collisions(match, sound, rnd);
            if (c.hits) {
                EXPECT_EQ(match.shell(shooter).x, 0) << c.dx << "," << c.dy;
                EXPECT_EQ(match.player(target).life, 90);
                EXPECT_EQ(sound.plays, Plays{soundGoal});
            } else {
                // A miss leaves the shell where it was, still in flight for the next frame.
                EXPECT_EQ(match.shell(shooter).x, 300 + c.dx) << c.dx << "," << c.dy;
                EXPECT_EQ(match.player(target).life, 100);
                EXPECT_TRUE(sound.plays.empty());
            }
            EXPECT_EQ(match.player(shooter).life, 100);
        }
    }
}

// Both shells lie exactly on their own tanks, at distance 0, and nothing happens. The rule matters
// because fire starts a shell at its tank's own position, so a shot would otherwise strike its
// shooter at once.
TEST(Collisions, OwnShellNeverHitsItsTank) {
    MatchState match = arenaWith(200, 200, 500, 400);
    match.shell(1) = Shell{200, 200, 0};
    match.shell(2) = Shell{500, 400, 0};
    RecordingSound sound;
    ScriptedRandom rnd;
    collisions(match, sound, rnd);
    EXPECT_EQ(match.player(1).life, 100);
    EXPECT_EQ(match.player(2).life, 100);
    EXPECT_EQ(match.shell(1).x, 200);
    EXPECT_EQ(match.shell(2).x, 500);
    EXPECT_TRUE(sound.plays.empty());
}

// A hit costs 10, so a life of 10 falls to 0 and the tank is destroyed. It starts again with life
// 100, heading 0 and no weapon bonus, but keeps its score of 2, while the shooter's score goes
// from 4 to 5.
TEST(Collisions, LastLifeLostRestartsTheTankAndScoresForTheOther) {
    for (int shooter : {1, 2}) {
        const int target = 3 - shooter;
        MatchState match = arenaWith(100, 200, 100, 200);
        match.player(shooter).x = 400;
        match.player(shooter).y = 300;
        match.player(shooter).score = 4;
        Tank& victim = match.player(target);
        victim.x = 200;
        victim.y = 300;
        victim.life = 10;
        victim.heading = 50;
        victim.hasWeaponBonus = 1;
        victim.score = 2;
        match.shell(shooter) = Shell{205, 300, 0};
        match.shell(target) = Shell{250, 250, 64};  // the victim's own shell flies on
        // First try 0 away from the shooter, second far from it.
        ScriptedRandom rnd{390, 190, 0, 0};
        RecordingSound sound;
        collisions(match, sound, rnd);
        EXPECT_EQ(sound.plays, (Plays{soundGoal, soundDie}));
        // The draws 390 and 190 give (400, 300), the shooter's own place, which is refused. The
        // draws 0 and 0 give (10, 110), about 434 away, which is accepted.
        EXPECT_EQ(victim.x, 10);
        EXPECT_EQ(victim.y, 110);
        EXPECT_EQ(victim.life, 100);
        EXPECT_EQ(victim.heading, 0);
        EXPECT_EQ(victim.hasWeaponBonus, 0);
        EXPECT_EQ(victim.score, 2);
        EXPECT_EQ(match.player(shooter).score, 5);
        EXPECT_EQ(match.shell(shooter).x, 0);
        EXPECT_EQ(match.shell(target).x, 250);
        EXPECT_TRUE(rnd.queue.empty());
    }
}

// At 10 a hit, 150 life lasts fourteen hits with 10 left, and the fifteenth brings it to 0. The
// new start gives 100, not the 150 the tank had before.
TEST(Collisions, FifteenthHitDestroysATankWith150Life) {
    MatchState match = arenaWith(400, 300, 200, 300);
    match.player(2).life = 150;
    // Where the destroyed tank lands is not checked, so seeded draws will do instead of a script.
    UniformRandom rnd(3);
    for (int hit = 1; hit <= 15; ++hit) {
        match.player(2).x = 200;
        match.player(2).y = 300;
        match.player(1).x = 400;
        // A hit sets the shell's x to 0, so the shell has to be put back in flight for each round.
        match.shell(1) = Shell{200, 300, 0};
        RecordingSound sound;
        collisions(match, sound, rnd);
        if (hit < 15) {
            EXPECT_EQ(match.player(2).life, 150 - 10 * hit);
            EXPECT_EQ(match.player(1).score, 0);
        } else {
            EXPECT_EQ(sound.plays, (Plays{soundGoal, soundDie}));
            EXPECT_EQ(match.player(2).life, 100);
            EXPECT_EQ(match.player(1).score, 1);
        }
    }
}

// Shell 2 against tank 1 is dealt with completely, new place included, before shell 1 meets tank
// 2, so tank 1 uses the first pair of draws. Tank 1's life goes from 5 to below 0, which destroys
// it just as an exact 0 does. Its own shell still hits and scores after its tank was moved away.
TEST(Collisions, BothTanksDestroyedInOneFrameScoreOneEach) {
    MatchState match = arenaWith(200, 300, 450, 300);
    match.player(1).life = 5;
    match.player(2).life = 10;
    match.shell(2) = Shell{201, 300, 0};
    match.shell(1) = Shell{449, 300, 0};
    // Tank 1 lands at (629, 469), far from tank 2; tank 2 lands at (10, 110), far from it.
    ScriptedRandom rnd{619, 359, 0, 0};
    RecordingSound sound;
    collisions(match, sound, rnd);
    EXPECT_EQ(sound.plays, (Plays{soundGoal, soundDie, soundGoal, soundDie}));
    EXPECT_EQ(match.player(1).score, 1);
    EXPECT_EQ(match.player(2).score, 1);
    EXPECT_EQ(match.player(1).x, 629);
    EXPECT_EQ(match.player(2).x, 10);
}

// The rounded distance must be below 12: (8, 8) is 11.3 and counts as 11, (9, 9) is 12.7 and
// counts as 13. A ram moves both tanks but, unlike destruction by a shell, leaves life, heading,
// score and weapon bonus alone.
TEST(Collisions, TanksRamBelowTwelve) {
    struct Case {
        double dx, dy;
        bool rams;
    };
    const Case cases[] = {
        {11, 0, true}, {12, 0, false}, {0, -11, true}, {8, 8, true}, {9, 9, false}};
    for (const auto& c : cases) {
        MatchState match = arenaWith(300, 300, 300 + c.dx, 300 + c.dy);
        for (int n : {1, 2}) {
            // Both tanks get different values, so a reset or a swap would show in the checks at
            // the end of the loop.
            match.player(n).heading = 10 * n;
            match.player(n).life = 40 * n;
            match.player(n).score = n;
            match.player(n).hasWeaponBonus = n - 1;
        }
        // Tank 1: first try too near tank 2's old place, then (10, 110); tank 2 then away from it.
        ScriptedRandom rnd{290, 190, 0, 0, 600, 350};
        RecordingSound sound;
        collisions(match, sound, rnd);
        if (c.rams) {
            // One sound covers the ram, although two tanks are placed anew.
            EXPECT_EQ(sound.plays, Plays{soundDie});
            EXPECT_EQ(match.player(1).x, 10);
            EXPECT_EQ(match.player(1).y, 110);
            // Tank 2 is placed second and measured against tank 1's new place: (610, 460) is about
            // 695 from (10, 110).
            EXPECT_EQ(match.player(2).x, 610);
            EXPECT_EQ(match.player(2).y, 460);
            EXPECT_TRUE(rnd.queue.empty());
        } else {
            EXPECT_TRUE(sound.plays.empty());
            EXPECT_EQ(match.player(2).x, 300 + c.dx);
        }
        for (int n : {1, 2}) {
            EXPECT_EQ(match.player(n).heading, 10 * n);
            EXPECT_EQ(match.player(n).life, 40 * n);
            EXPECT_EQ(match.player(n).score, n);
            EXPECT_EQ(match.player(n).hasWeaponBonus, n - 1);
        }
    }
}

// The tanks stand 5 apart, close enough to ram, but the shell is dealt with first and sends tank 1
// to (10, 110), about 351 from tank 2. The ram rule then sees the new place. A ram would need more
// than the two queued draws and would throw.
TEST(Collisions, TankDestroyedByAShellDoesNotAlsoRam) {
    MatchState match = arenaWith(300, 300, 305, 300);
    match.player(1).life = 10;
    match.shell(2) = Shell{300, 300, 0};
    ScriptedRandom rnd{0, 0};
    RecordingSound sound;
    collisions(match, sound, rnd);
    EXPECT_EQ(sound.plays, (Plays{soundGoal, soundDie}));
    EXPECT_EQ(match.player(2).x, 305);
}

struct BonusCase {
    int taker;
    bool weapon;
};

// The limit itself still counts here, unlike the limits for shells and rams: 16 takes the bonus
// and 17 does not. (11, 11) is 15.6 and counts as 16, (12, 12) is just under 17 and counts as 17.
TEST(Collisions, BonusTakenAtSixteenOrLess) {
    const BonusCase cases[] = {{1, true}, {1, false}, {2, true}, {2, false}};
    // Each row holds the offset in x, the offset in y, and 1 if the bonus is taken or 0 if not.
    const double offsets[][3] = {{16, 0, 1},  {17, 0, 0},  {0, 16, 1},
                                 {11, 11, 1}, {12, 12, 0}, {-16.5, 0, 1}};  // 116.5 counts as 116
    for (const auto& c : cases) {
        for (const auto& o : offsets) {
            const bool taken = o[2] != 0;
            MatchState match = arenaWith(100, 150, 500, 400);
            Tank& tank = match.player(c.taker);
            tank.life = 100;
            // References into the match let one test body serve both kinds of bonus and show the
            // new place after the call.
            std::int32_t& bx = c.weapon ? match.weaponBonus.x : match.repairBonus.x;
            std::int32_t& by = c.weapon ? match.weaponBonus.y : match.repairBonus.y;
            // The bonus has whole-number coordinates, so it is set on the tank's rounded position
            // first. The tank, which may stand on a half, is then moved off by the offset.
            bx = roundHalfEven(tank.x);
            by = roundHalfEven(tank.y);
            tank.x -= o[0];
            tank.y -= o[1];
            ScriptedRandom rnd{300, 50};  // the new place: (310, 160), far from both tanks
            RecordingSound sound;
            collisions(match, sound, rnd);
            if (taken) {
                EXPECT_EQ(sound.plays, Plays{soundGoal}) << o[0] << "," << o[1];
                EXPECT_EQ(bx, 310);
                EXPECT_EQ(by, 160);
                EXPECT_EQ(tank.hasWeaponBonus, c.weapon ? 1 : 0);
                EXPECT_EQ(tank.life, c.weapon ? 100 : 150);
            } else {
                EXPECT_TRUE(sound.plays.empty()) << o[0] << "," << o[1];
                EXPECT_EQ(tank.hasWeaponBonus, 0);
                EXPECT_EQ(tank.life, 100);
            }
            EXPECT_EQ(match.player(3 - c.taker).hasWeaponBonus, 0);
            EXPECT_EQ(match.player(3 - c.taker).life, 100);
        }
    }
}

// Taking a weapon bonus while holding one is a full pick-up: the sound plays and the bonus moves
// to (10, 110). The flag stays 1 and does not count up.
TEST(Collisions, SecondWeaponBonusKeepsPowerAndMovesTheBonus) {
    MatchState match = arenaWith(300, 300, 500, 400);
    match.player(1).hasWeaponBonus = 1;
    match.weaponBonus.x = 300;
    match.weaponBonus.y = 300;
    ScriptedRandom rnd{0, 0};
    RecordingSound sound;
    collisions(match, sound, rnd);
    EXPECT_EQ(match.player(1).hasWeaponBonus, 1);
    EXPECT_EQ(match.weaponBonus.x, 10);
    EXPECT_EQ(sound.plays, Plays{soundGoal});
}

// A repair adds 50 whatever the life was, so 400 becomes 450 and the starting life of 100 is no
// ceiling.
TEST(Collisions, RepairHasNoUpperLimit) {
    MatchState match = arenaWith(300, 300, 500, 400);
    match.player(1).life = 400;
    match.repairBonus.x = 300;
    match.repairBonus.y = 300;
    ScriptedRandom rnd{0, 0};
    RecordingSound sound;
    collisions(match, sound, rnd);
    EXPECT_EQ(match.player(1).life, 450);
}

// The weapon bonus is tested for tank 1 before tank 2, and the second test reads the bonus's new
// place, 5 from tank 2. With the two tests swapped, tank 2 would go without.
TEST(Collisions, WeaponBonusPlacedBesideTankTwoIsTakenInTheSameFrame) {
    MatchState match = arenaWith(300, 300, 500, 400);
    match.weaponBonus.x = 300;
    match.weaponBonus.y = 300;
    // Tank 1 takes it; it reappears at (505, 400), beside tank 2, which takes it next.
    ScriptedRandom rnd{495, 290, 0, 0};
    RecordingSound sound;
    collisions(match, sound, rnd);
    EXPECT_EQ(match.player(1).hasWeaponBonus, 1);
    EXPECT_EQ(match.player(2).hasWeaponBonus, 1);
    EXPECT_EQ(sound.plays, (Plays{soundGoal, soundGoal}));
    EXPECT_EQ(match.weaponBonus.x, 10);
    EXPECT_EQ(match.weaponBonus.y, 110);
}

// The bonus lands 2 away from tank 1, but tank 1's repair test for this frame is already over, so
// life stops at 150. The second call finds the bonus there and raises it to 200.
TEST(Collisions, BonusPlacedBesideItsTakerWaitsForTheNextFrame) {
    MatchState match = arenaWith(300, 300, 500, 400);
    match.repairBonus.x = 300;
    match.repairBonus.y = 300;
    ScriptedRandom rnd{290, 192};  // back at (300, 302)
    RecordingSound sound;
    collisions(match, sound, rnd);
    EXPECT_EQ(match.player(1).life, 150);
    rnd.push({0, 0});
    collisions(match, sound, rnd);
    EXPECT_EQ(match.player(1).life, 200);
    EXPECT_EQ(sound.plays, (Plays{soundGoal, soundGoal}));
}

// Tank 1 ends at 100 - 10 + 50 = 140. The weapon bonus is placed first and gets draws 0, 0; the
// repair bonus gets 619, 359, so the reverse order would swap the two places. The tanks are about
// 224 apart and do not ram.
TEST(Collisions, AllSevenTestsRunInOrder) {
    // Shell 2 hits tank 1, shell 1 hits tank 2, tank 1 takes both bonuses, tank 2 none.
    MatchState match = arenaWith(300, 300, 500, 400);
    match.shell(2) = Shell{301, 300, 0};
    match.shell(1) = Shell{499, 400, 0};
    match.weaponBonus.x = 300;
    match.weaponBonus.y = 310;
    match.repairBonus.x = 290;
    match.repairBonus.y = 300;
    ScriptedRandom rnd{0, 0, 619, 359};
    RecordingSound sound;
    collisions(match, sound, rnd);
    EXPECT_EQ(sound.plays, (Plays{soundGoal, soundGoal, soundGoal, soundGoal}));
    EXPECT_EQ(match.player(1).life, 140);
    EXPECT_EQ(match.player(2).life, 90);
    EXPECT_EQ(match.player(1).hasWeaponBonus, 1);
    EXPECT_EQ(match.weaponBonus.x, 10);
    EXPECT_EQ(match.repairBonus.x, 629);
}

}  // namespace
}  // namespace varnok
