#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "control/Pads.h"
#include "match/Arena.h"
#include "match/Combat.h"
#include "match/Fakes.h"
#include "match/UniformRandom.h"

namespace varnok {
namespace {

using testing::arenaWith;
using testing::RecordingSound;

struct Rumble {
    int place;
    std::uint16_t strength;
    std::uint32_t millis;
    bool operator==(const Rumble&) const = default;
};

class RecordingRumble : public RumbleOut {
  public:
    void rumble(int place, std::uint16_t strength, std::uint32_t millis) override {
        rumbles.push_back({place, strength, millis});
    }
    std::vector<Rumble> rumbles;
};

TEST(PadPlayer, ControllersGoToThePlayersReadHereInOrder) {
    struct Case {
        bool human1, net1, human2, net2;
        int first, second;
    };
    const Case cases[] = {
        {true, false, true, false, 1, 2},    // both at this keyboard
        {true, false, false, false, 1, 0},   // 2=ai
        {false, false, true, false, 2, 0},   // 1=ai: the first controller drives player 2
        {true, false, true, true, 1, 0},     // 2=net: this machine drives player 1
        {true, true, true, false, 2, 0},     // 1=net: this machine drives player 2
        {false, false, false, false, 0, 0},  // the computer against itself
    };
    for (const Case& c : cases) {
        MatchState match = arenaWith(100, 200, 300, 400);
        match.player(1).human = c.human1;
        match.player(1).net = c.net1;
        match.player(2).human = c.human2;
        match.player(2).net = c.net2;
        EXPECT_EQ(padPlayer(match, 0), c.first) << "case " << &c - cases;
        EXPECT_EQ(padPlayer(match, 1), c.second) << "case " << &c - cases;
    }
}

// Both tanks at this keyboard; player 2's shell is placed on player 1 when `hit` is set.
struct Duel {
    MatchState match = arenaWith(200, 300, 400, 300);
    std::array<TankMarks, padPlaces> before{marks(match, 1), marks(match, 2)};
    RecordingSound sound;
    UniformRandom rnd{3};
    RecordingRumble pads;

    void shoot(int target) {
        const Tank& t = match.player(target);
        match.shell(3 - target) = Shell{t.x + 5, t.y, 0};
        collisions(match, sound, rnd);
        rumbleOnHits(match, before, pads);
    }
};

TEST(RumbleOnHits, HitIsShortAndOnlyOnThatTanksController) {
    for (int target : {1, 2}) {
        Duel d;
        d.shoot(target);
        ASSERT_EQ(d.match.player(target).life, 90);
        const int place = target - 1;
        EXPECT_EQ(d.pads.rumbles,
                  (std::vector<Rumble>{{place, hitRumbleStrength, hitRumbleMillis}}));
        // Nothing new happened: no further rumble.
        rumbleOnHits(d.match, d.before, d.pads);
        EXPECT_EQ(d.pads.rumbles.size(), 1u);
    }
}

TEST(RumbleOnHits, DestroyedIsLongerThanHit) {
    Duel d;
    d.match.player(1).life = 10;
    d.shoot(1);
    ASSERT_EQ(d.match.player(2).score, 1);
    ASSERT_EQ(d.match.player(1).life, 100);  // started again, so the life alone would not tell
    EXPECT_EQ(d.pads.rumbles,
              (std::vector<Rumble>{{0, destroyedRumbleStrength, destroyedRumbleMillis}}));
    EXPECT_GT(destroyedRumbleMillis, hitRumbleMillis);
}

TEST(RumbleOnHits, RepairAndRamDoNotRumble) {
    Duel d;
    d.match.repairBonus.x = 200;  // the repair bonus under player 1
    d.match.repairBonus.y = 300;
    collisions(d.match, d.sound, d.rnd);
    ASSERT_EQ(d.match.player(1).life, 150);
    rumbleOnHits(d.match, d.before, d.pads);
    d.match.player(2).x = 205;  // rammed: both start again elsewhere, with their lives
    collisions(d.match, d.sound, d.rnd);
    ASSERT_NE(d.match.player(1).x, 200);
    rumbleOnHits(d.match, d.before, d.pads);
    EXPECT_TRUE(d.pads.rumbles.empty());
    d.shoot(1);  // a hit after that counts against the new marks
    ASSERT_EQ(d.match.player(1).life, 140);
    EXPECT_EQ(d.pads.rumbles, (std::vector<Rumble>{{0, hitRumbleStrength, hitRumbleMillis}}));
}

TEST(RumbleOnHits, TanksWithoutAControllerOfThisMachineNeverRumble) {
    for (bool net : {false, true}) {
        Duel d;
        // Player 1 is the computer's or the other machine's: player 2 holds the first place.
        d.match.player(1).human = net;
        d.match.player(1).net = net;
        d.before = {marks(d.match, 2), TankMarks{}};
        d.shoot(1);
        EXPECT_TRUE(d.pads.rumbles.empty()) << net;
        d.shoot(2);
        EXPECT_EQ(d.pads.rumbles, (std::vector<Rumble>{{0, hitRumbleStrength, hitRumbleMillis}}))
            << net;
    }
}

}  // namespace
}  // namespace varnok
