#include <gtest/gtest.h>

#include "MessageFakes.h"
#include "match/Step.h"
#include "net/StateMessage.h"

namespace varnok {
namespace {

// A machine where player 2 is driven from the other one; the tanks stand in the far
// corners, away from every shell path below, and the bonuses lie out of the way.
MatchState receiver() {
    MatchState match;
    match.player(1).human = match.player(2).human = true;
    match.player(2).net = true;
    match.player(1).x = 20;
    match.player(1).y = 460;
    match.player(2).x = 620;
    match.player(2).y = 460;
    for (int n = 1; n <= 2; ++n) match.player(n).life = 100;
    match.weaponBonus.x = 20;
    match.weaponBonus.y = 120;
    match.repairBonus.x = 620;
    match.repairBonus.y = 120;
    return match;
}

// This machine drives `own`; the other machine's messages carry `owner`'s shell.
struct Machine {
    explicit Machine(int own) {
        pairing.start(own, own == 1);
        pairing.ownPlaced = true;  // a match under way
    }
    bool receive(const StateMessage& m) {
        return applyState(match, pairing, m.data(), m.size(), sound, rnd);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) moveStep(match, sound, rnd, &pairing);
    }
    MatchState match = receiver();
    Pairing pairing;
    testing::QuietSound sound;
    testing::SeededRandom rnd{3};
};

// The other machine's shell that its message no longer carries in flight is taken out of
// flight (its moves up to the message's step made first, here none), and stays out; this
// machine's own shell flies on.
TEST(StateMessageShells, ReceivedZeroRemovesTheOtherMachinesShell) {
    Machine m(1);
    m.match.shell(1) = {300, 250, 64};
    m.match.shell(2) = {200, 300, -64};
    ASSERT_TRUE(m.receive(encodeState(receiver())));  // both shells gone there
    EXPECT_EQ(m.match.shell(1).x, 300);
    EXPECT_EQ(m.match.shell(2).x, 0);
    m.frames(1);
    EXPECT_EQ(m.match.shell(2).x, 0);
    m.frames(4);
    EXPECT_EQ(m.match.shell(1).x, 320);
    EXPECT_EQ(m.match.shell(2).x, 0);
}

// The other machine's shell in flight in its message flies on here from the received place
// and heading, at the speed its owner's received power gives.
TEST(StateMessageShells, ReceivedShellFliesOnHere) {
    struct Case {
        int owner;
        std::int32_t heading, hasWeaponBonus;
        double dx, dy;  // its move per frame
    };
    const Case cases[] = {
        {1, 64, 0, 4, 0}, {1, 128, 1, 0, 8}, {2, -64, 0, -4, 0},
        {2, 0, 1, 0, -8}, {2, 128, 0, 0, 4}, {1, -128, 0, 0, 4},
    };
    for (const Case& c : cases) {
        MatchState sender = receiver();
        sender.shell(c.owner) = {320, 280, c.heading};
        sender.player(c.owner).hasWeaponBonus = c.hasWeaponBonus;
        const StateMessage m = encodeState(sender, {1, 0, 1, 0});  // its first shot

        Machine machine(3 - c.owner);
        MatchState& match = machine.match;
        ASSERT_EQ(match.shell(c.owner).x, 0);
        ASSERT_TRUE(machine.receive(m));
        EXPECT_EQ(match.shell(c.owner).x, 320);
        EXPECT_EQ(match.shell(c.owner).y, 280);
        EXPECT_EQ(match.shell(c.owner).heading, c.heading);
        for (int k = 1; k <= 10; ++k) {
            machine.frames(1);
            ASSERT_GT(match.shell(c.owner).x, 0) << "owner " << c.owner << " frame " << k;
            EXPECT_NEAR(match.shell(c.owner).x, 320 + c.dx * k, 1e-9)
                << "owner " << c.owner << " ang " << c.heading << " frame " << k;
            EXPECT_NEAR(match.shell(c.owner).y, 280 + c.dy * k, 1e-9)
                << "owner " << c.owner << " ang " << c.heading << " frame " << k;
        }
        EXPECT_EQ(match.shell(3 - c.owner).x, 0);
    }
}

}  // namespace
}  // namespace varnok
