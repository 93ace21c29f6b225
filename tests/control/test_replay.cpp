// A recorded duel of two people at one keyboard, replayed headless. The expected dump was
// taken once from this implementation after the rule tests passed; a change here means the
// rules changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "control/Held.h"
#include "control/Step.h"
#include "match/Fakes.h"
#include "match/Step.h"
#include "match/UniformRandom.h"

namespace varnok {
namespace {

struct Segment {
    int steps;
    std::initializer_list<int> held;  // places in the key table
};

// W S A D Space = 0..4, Up Down Left Right Enter = 5..9.
const Segment script[] = {
    {100, {0, 4, 5, 9}},    // both drive out, firing
    {14, {2, 7}},           // both turn left to face each other
    {120, {4, 9}},          // stand and shoot
    {30, {0, 3, 6, 8}},     // player 1 circles, player 2 backs off turning
    {60, {0, 4, 5, 9}},     // charge
    {40, {1, 2, 4, 5, 9}},  // player 1 backs away turning
    {80, {0, 5}},           // drive at each other
};

std::string dump(const MatchState& match, const std::vector<int>& plays) {
    std::string out;
    char line[256];
    for (int n : {1, 2}) {
        const Tank& p = match.player(n);
        std::snprintf(line, sizeof line,
                      "p%d %.17g %.17g ang %d spd %d life %d score %d power %d\n", n, p.x, p.y,
                      p.heading, p.speed, p.life, p.score, p.hasWeaponBonus);
        out += line;
        const Shell& s = match.shell(n);
        std::snprintf(line, sizeof line, "s%d %.17g %.17g ang %d\n", n, s.x, s.y, s.heading);
        out += line;
    }
    std::snprintf(line, sizeof line, "b1 %d %d b2 %d %d spin %d\n", match.weaponBonus.x,
                  match.weaponBonus.y, match.repairBonus.x, match.repairBonus.y, match.spin);
    out += line;
    int counts[3] = {};
    for (int i : plays) ++counts[i];
    std::snprintf(line, sizeof line, "sounds fire %d goal %d die %d\n", counts[0], counts[1],
                  counts[2]);
    out += line;
    return out;
}

TEST(Replay, TwoPeopleAtOneKeyboard) {
    UniformRandom rnd(20240611);
    MatchState match;
    firstValues(match, rnd);
    for (int n : {1, 2}) match.player(n).human = true;
    testing::RecordingSound sound;
    for (const auto& seg : script) {
        const Controls controls = testing::heldAt(seg.held);
        for (int i = 0; i < seg.steps; ++i) stepMatch(match, controls, sound, rnd);
    }
    const std::string expected =
        "p1 297.74144675362834 335.38132493766801 ang 48 spd 2 life 90 score 0 power 0\n"
        "s1 0 480.11998151601131 ang 74\n"
        "p2 504.32616726901807 115 ang 0 spd 2 life 80 score 0 power 0\n"
        "s2 0 102.01995800545876 ang 0\n"
        "b1 544 416 b2 546 135 spin 120\n"
        "sounds fire 12 goal 3 die 0\n";
    EXPECT_EQ(dump(match, sound.plays), expected);
}

}  // namespace
}  // namespace varnok
