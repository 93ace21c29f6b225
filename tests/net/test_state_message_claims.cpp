#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MessageFakes.h"
#include "match/Combat.h"
#include "match/Geometry.h"
#include "match/Step.h"
#include "net/StateMessage.h"

// The receiver's checks against a match under way: the other machine claims, in every
// message, what its controls and the rules could never give; each claim is refused and earns
// nothing (no damage, no forced respawn, no score), while the legitimate claims of a match
// are all taken.

namespace varnok {
namespace {

// This machine drives player 1 at (100, 300); the other machine's tank 2 stands at (500, 300)
// facing us (heading -64), its gun pointing along our row.
struct Duel {
    Duel() {
        match.player(1).human = match.player(2).human = true;
        match.player(2).net = true;
        for (int n = 1; n <= 2; ++n) match.player(n).life = 100;
        match.player(1).x = 100;
        match.player(1).y = 300;
        match.weaponBonus = {20, 460};
        match.repairBonus = {620, 460};
        pairing.start(1, true);
        pairing.ownPlaced = true;
        there = match;
        there.player(2).x = 500;
        there.player(2).y = 300;
        there.player(2).heading = -64;
        // The match so far: a few honest messages, one a step.
        for (int i = 0; i < 5; ++i) exchange();
    }
    // One step: the other machine's message of its next step (after `lost` lost ones),
    // then this machine's frame step.
    void exchange(int lost = 0) {
        sentStep = static_cast<std::uint16_t>(sentStep + 1 + lost);
        const StateMessage m = encodeState(there, {sentStep, 0, shot, struck});
        applyState(match, pairing, m.data(), m.size(), sound, rnd);
        moveStep(match, sound, rnd, &pairing);
    }
    MatchState match, there;
    Pairing pairing;
    testing::QuietSound sound;
    testing::SeededRandom rnd{5};
    std::uint16_t sentStep = 0, shot = 0, struck = 0;
};

struct Hostile {
    const char* name;
    // Writes the claim of message k (0, 1, ...) over the other machine's honest state.
    std::function<void(Duel&, int k)> claim;
    // Whether the receiver shows the claim (where showing it earns nothing at once).
    std::function<bool(const Duel&)> shown = [](const Duel&) { return false; };
};

const Hostile hostile[] = {
    {"tank teleports",
     [](Duel& d, int k) {
         d.there.player(2).x = k % 2 ? 300 : 560;
         d.there.player(2).y = k % 2 ? 200 : 440;
     },
     [](const Duel& d) { return d.match.player(2).x < 450 || d.match.player(2).x > 550; }},
    {"tank onto ours every message",
     [](Duel& d, int) {
         d.there.player(2).x = d.match.player(1).x + 3;
         d.there.player(2).y = d.match.player(1).y;
     }},
    {"steps named far ahead buy no movement",
     [](Duel& d, int k) {
         d.sentStep = static_cast<std::uint16_t>(d.sentStep + 200);
         d.there.player(2).x = 500 - 400.0 * (k + 1) / (k + 1);  // 400 px on: 100, our tank
     }},
    {"new shell on our tank every message",
     [](Duel& d, int k) {
         d.shot = static_cast<std::uint16_t>(k + 1);
         d.there.shell(2) = {104, 300, -64};
     }},
    {"same shell placed on our tank",
     [](Duel& d, int k) {
         d.shot = 1;
         d.there.shell(2) = {k == 0 ? 492.0 : 104.0, 300, -64};
     }},
    {"new shell far from the gun",
     [](Duel& d, int k) {
         d.shot = static_cast<std::uint16_t>(1 + k / 10);
         d.there.shell(2) = {300 - 4.0 * (k % 10), 300, -64};
     },
     [](const Duel& d) { return d.pairing.otherShot != 0; }},
    {"shell leaves its line for our tank",
     [](Duel& d, int k) {
         // Fired upwards (its tank turned there), then claimed beside our tank.
         d.there.player(2).heading = 0;
         d.shot = 1;
         d.there.shell(2) = {k < 3 ? 500.0 : 104.0, k < 3 ? 296 - 4.0 * k : 300.0, 0};
     }},
    {"shell heading changed mid-flight",
     [](Duel& d, int k) {
         d.there.player(2).heading = 0;
         d.shot = 1;
         // Three moves upwards, then turned towards our tank, flying on at its speed.
         const double turnedAt = 288;
         const Displacement v = motion(-66, 4);
         d.there.shell(2) = k < 3 ? Shell{500, 296 - 4.0 * k, 0}
                                  : Shell{500 + v.x * (k - 2), turnedAt + v.y * (k - 2), -66};
     }},
    {"shell ten times its speed",
     [](Duel& d, int k) {
         d.shot = 1;
         d.there.shell(2) = {std::max(492 - 40.0 * k, 1.0), 300, -64};
     }},
    {"two shells: a new number every message while one flies",
     [](Duel& d, int k) {
         d.there.player(2).hasWeaponBonus = 1;
         d.shot = static_cast<std::uint16_t>(k + 1);
         d.there.shell(2) = {492, 300, -64};
     },
     [](const Duel& d) { return d.pairing.otherShot != 1; }},
    {"score of a billion", [](Duel& d, int) { d.there.player(1).score = 1'000'000'000; }},
    {"score up by two", [](Duel& d, int) { d.there.player(1).score = 2; }},
    {"score up by one without a destruction", [](Duel& d, int) { d.there.player(1).score = 1; }},
    {"score up with a strike that left life",
     [](Duel& d, int) {
         // Our first shot struck there, a tank of 100 life: no destruction, no point.
         d.pairing.ownShot = 1;
         d.struck = 1;
         d.there.player(2).life = 90;
         d.there.player(1).score = 1;
     }},
};

class ClaimsRefused : public ::testing::TestWithParam<Hostile> {};

TEST_P(ClaimsRefused, EarnNothing) {
    const Hostile& h = GetParam();
    Duel d;
    const MatchState honest = d.there;
    const double ourX = d.match.player(1).x, ourY = d.match.player(1).y;
    for (int k = 0; k < 25; ++k) {
        d.there = honest;
        h.claim(d, k);
        d.exchange();
        ASSERT_EQ(d.match.player(1).life, 100) << h.name << ": damage at message " << k;
        ASSERT_EQ(d.match.player(1).x, ourX) << h.name << ": our tank started again, message " << k;
        ASSERT_EQ(d.match.player(1).y, ourY) << h.name;
        ASSERT_EQ(d.match.player(1).score, 0) << h.name << ": a point at message " << k;
    }
    EXPECT_GT(d.pairing.claims.refused, 0u) << h.name;
    EXPECT_FALSE(h.shown(d)) << h.name << ": the claim is shown";
    // Never drawn on our tank.
    EXPECT_GT(std::hypot(d.match.player(2).x - ourX, d.match.player(2).y - ourY), 12) << h.name;
}

INSTANTIATE_TEST_SUITE_P(Claims, ClaimsRefused, ::testing::ValuesIn(hostile), [](const auto& info) {
    std::string n;
    for (const char* c = info.param.name; *c; ++c)
        n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n;
});

// What a match does, however the link bunches or loses its messages: all of it is taken.
TEST(ClaimsTaken, AnHonestMatchIsNeverRefused) {
    Duel d;
    Tank& t = d.there.player(2);
    // It drives towards us at its speed, with messages lost now and then.
    for (int k = 0; k < 40; ++k) {
        const int lost = k % 7 == 3 ? 4 : 0;
        t.speed = 2;
        for (int i = 0; i <= lost; ++i) moveTank(t);
        d.exchange(lost);
    }
    EXPECT_NEAR(d.match.player(2).x, t.x, 20);
    // It stops and turns to face up, 2 a step.
    t.speed = 0;
    while (t.heading != 0) {
        t.heading += 2;
        d.exchange();
    }
    // It fires: its first message shows the shell three moves on, then straight on, at
    // 8 px a move once it has the weapon bonus.
    Shell s{t.x, t.y, t.heading};
    d.shot = 1;
    for (int i = 0; i < 3; ++i) moveShell(s, 0);
    d.there.shell(2) = s;
    d.exchange(2);
    EXPECT_EQ(d.pairing.otherShot, 1);
    EXPECT_NEAR(d.match.shell(2).y, s.y - 4, 1e-9);  // and one move here since
    t.hasWeaponBonus = 1;
    while (s.x > 0) {
        const int lost = s.y < 200 && s.y > 180 ? 3 : 0;
        for (int i = 0; i <= lost; ++i) moveShell(s, 1);
        d.there.shell(2) = s;
        d.exchange(lost);
    }
    // A stall here (this machine missed 20 steps): its next message comes 20 steps on.
    t.speed = 2;
    t.heading = 64;
    for (int i = 0; i < 20; ++i) moveTank(t);
    d.exchange(19);
    EXPECT_NEAR(d.pairing.otherAimX, t.x + 2, 1e-9);  // where it is by now, a step on
    // And it fires again, at once after its last shell left the arena.
    Shell again{t.x, t.y, t.heading};
    d.shot = 2;
    moveShell(again, 1);
    moveTank(t);
    d.there.shell(2) = again;
    d.exchange();
    EXPECT_EQ(d.pairing.otherShot, 2);
    EXPECT_EQ(d.pairing.claims.refused, 0u);
}

// A destruction there, reported with our shot's number: the tank starts again anywhere the
// rules can place it (far from ours), and our score rises by one.
TEST(ClaimsTaken, ADestructionReportedStartsTheTankAgainAndScoresOne) {
    Duel d;
    d.there.player(2).life = 10;
    d.exchange();
    d.match.shell(1) = {300, 300, 64};  // our first shot, flying at it
    d.exchange();
    ASSERT_EQ(d.pairing.ownShot, 1);
    d.struck = 1;
    d.there.player(2).life = 100;
    d.there.player(2).x = 520;
    d.there.player(2).y = 130;
    d.there.player(1).score = 1;
    d.exchange();
    EXPECT_EQ(d.match.player(1).score, 1);
    EXPECT_EQ(d.match.player(2).x, 520);
    EXPECT_EQ(d.match.player(2).y, 130);
    // A second point for the same destruction is refused.
    d.there.player(1).score = 2;
    d.exchange();
    EXPECT_EQ(d.match.player(1).score, 1);
    EXPECT_EQ(d.pairing.claims.refused, 1u);
}

// Its shell struck our tank here: its machine flies it on past our tank (fast, with the weapon
// bonus) until our report comes a round trip later, then fires again at once.
TEST(ClaimsTaken, AShotThatStruckHereEndsOnOurReportThere) {
    Duel d;
    d.there.player(2).hasWeaponBonus = 1;
    d.shot = 1;
    Shell s{500, 300, -64};
    int past = -1;
    while (past < 8) {
        moveShell(s, 1);
        d.there.shell(2) = s;
        d.exchange();
        if (past >= 0 || d.pairing.struckBy == 1) ++past;
    }
    ASSERT_EQ(d.pairing.struckBy, 1);
    ASSERT_LT(s.x, 100 - hitDistance - 30);  // well past our tank when it ends there
    d.shot = 2;
    Shell again{500, 300, -64};
    moveShell(again, 1);
    d.there.shell(2) = again;
    d.exchange();
    EXPECT_EQ(d.pairing.otherShot, 2);
    EXPECT_EQ(d.pairing.claims.refused, 0u);
}

// That tank driven along our row, step by step, until it stands at `x`, then started again
// far away, as after a ram there.
void rammedAt(Duel& d, double x) {
    d.there.player(2).heading = -64;
    d.there.player(2).speed = 2;
    while (d.there.player(2).x > x) {
        moveTank(d.there.player(2));
        d.exchange();
    }
    d.there.player(2).x = 600;
    d.there.player(2).y = 450;
    d.there.player(2).speed = 0;
    d.exchange();
}

// A ram there: the tank that lay beside ours starts again far away.
TEST(ClaimsTaken, ARamStartsTheTankAgain) {
    Duel d;
    // Driven up beside ours (within a ram, as that machine saw ours) over many steps.
    rammedAt(d, 112);
    EXPECT_EQ(d.match.player(2).x, 600);
    EXPECT_EQ(d.pairing.claims.refused, 0u);
}

// A stall of the link: 3 s without a message here, while that tank fired and its shell flew
// on, then all of them at once. Every one is taken.
TEST(ClaimsTaken, WhatAStallOfTheLinkHeldBackIsTakenWhenItComes) {
    Duel d;
    Tank& t = d.there.player(2);
    while (t.heading != 0) {  // it turns to face up, away from our tank
        t.heading += 2;
        d.exchange();
    }
    std::vector<StateMessage> held;
    Shell s{};
    for (int i = 0; i < 160; ++i) {
        if (i == 120) {
            s = {t.x, t.y, t.heading};
            d.shot = 1;
        }
        if (s.x > 0) moveShell(s, 0);
        d.there.shell(2) = s;
        d.sentStep = static_cast<std::uint16_t>(d.sentStep + 1);
        held.push_back(encodeState(d.there, {d.sentStep, 0, d.shot, d.struck}));
        moveStep(d.match, d.sound, d.rnd, &d.pairing);
    }
    for (const StateMessage& m : held)
        applyState(d.match, d.pairing, m.data(), m.size(), d.sound, d.rnd);
    EXPECT_EQ(d.pairing.otherShot, 1);
    EXPECT_EQ(d.pairing.claims.refused, 0u);
}

// That machine shows our tank where it reckons it is by now: a stall of the link runs its copy
// of ours on, up to 30 of our steps (60 px) past our last message it had. What it does against
// that copy is honest: its tank rams the copy, its shell strikes it.
TEST(ClaimsTaken, ARamOfOurTankWhereThatMachineShowedItAheadStartsItsTankAgain) {
    Duel d;
    // Driven up to within a ram of its copy of ours, shown 50 px on from where ours stands.
    rammedAt(d, 162);
    EXPECT_EQ(d.match.player(2).x, 600);
    EXPECT_EQ(d.pairing.claims.refused, 0u);
}

TEST(ClaimsTaken, ANewShotAtOnceAfterItsShellStruckOurTankWhereThatMachineShowedIt) {
    Duel d;
    // Its shell flies along our row until it strikes its copy of ours, shown 50 px on.
    d.shot = 1;
    Shell s{500, 300, -64};
    for (moveShell(s, 0); s.x > 150; moveShell(s, 0)) {
        d.there.shell(2) = s;
        d.exchange();
    }
    // Its next message: that shell gone, and the fire key held, a new one out of the gun.
    Shell again{500, 300, -64};
    moveShell(again, 0);
    d.shot = 2;
    d.there.shell(2) = again;
    d.exchange();
    EXPECT_EQ(d.pairing.otherShot, 2);
    EXPECT_EQ(d.pairing.claims.refused, 0u);
}

// A flood of impossible claims writes one note a second and costs no more than a message.
TEST(ClaimsRefused, NotedAtMostOnceASecond) {
    Duel d;
    ::testing::internal::CaptureStderr();
    for (int k = 0; k < 106; ++k) {
        d.there.player(2).x = 20;  // 480 px away, every message
        d.exchange();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = err.find("varnok: refused a state", at)) != std::string::npos;
         ++at)
        ++lines;
    EXPECT_EQ(lines, 2u) << err;
    EXPECT_NE(err.find("(tank moved "), std::string::npos) << err;
    EXPECT_EQ(d.pairing.claims.refused, 106u);
}

}  // namespace
}  // namespace varnok
