#include <gtest/gtest.h>

#include "match/Step.h"
#include "net/StateMessage.h"
#include "test_state_message_fakes.h"

namespace varnok {
namespace {

// A machine where player 2 is driven from the other one; the tanks stand in the far
// corners, away from every shell path below, and the bonuses lie out of the way.
MatchState receiver() {
    MatchState st;
    st.player(1).human = st.player(2).human = true;
    st.player(2).net = true;
    st.player(1).x = 20;
    st.player(1).y = 460;
    st.player(2).x = 620;
    st.player(2).y = 460;
    for (int n = 1; n <= 2; ++n) st.player(n).life = 100;
    st.weaponBonus.x = 20;
    st.weaponBonus.y = 120;
    st.repairBonus.x = 620;
    st.repairBonus.y = 120;
    return st;
}

// This machine drives `own`; the other machine's messages carry `owner`'s shell.
struct Machine {
    explicit Machine(int own) {
        pairing.start(own, own == 1);
        pairing.ownPlaced = true;  // a match under way
    }
    bool receive(const StateMessage& m) {
        return applyState(st, pairing, m.data(), m.size(), sound, rnd);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) moveStep(st, sound, rnd, &pairing);
    }
    MatchState st = receiver();
    Pairing pairing;
    nettest::QuietSound sound;
    nettest::SeededRandom rnd{3};
};

// The other machine's shell that its message no longer carries in flight is taken out of
// flight (its moves up to the message's step made first, here none), and stays out; this
// machine's own shell flies on.
TEST(StateMessageShells, ReceivedZeroRemovesTheOtherMachinesShell) {
    Machine m(1);
    m.st.shell(1) = {300, 250, 64};
    m.st.shell(2) = {200, 300, -64};
    ASSERT_TRUE(m.receive(encodeState(receiver())));  // both shells gone there
    EXPECT_EQ(m.st.shell(1).x, 300);
    EXPECT_EQ(m.st.shell(2).x, 0);
    m.frames(1);
    EXPECT_EQ(m.st.shell(2).x, 0);
    m.frames(4);
    EXPECT_EQ(m.st.shell(1).x, 320);
    EXPECT_EQ(m.st.shell(2).x, 0);
}

// The other machine's shell in flight in its message flies on here from the received place
// and heading, at the speed its owner's received power gives.
TEST(StateMessageShells, ReceivedShellFliesOnHere) {
    struct Case {
        int owner;
        std::int32_t ang, power;
        double dx, dy;  // its move per frame
    };
    const Case cases[] = {
        {1, 64, 0, 4, 0}, {1, 128, 1, 0, 8}, {2, -64, 0, -4, 0},
        {2, 0, 1, 0, -8}, {2, 128, 0, 0, 4}, {1, -128, 0, 0, 4},
    };
    for (const Case& c : cases) {
        MatchState sender = receiver();
        sender.shell(c.owner) = {320, 280, c.ang};
        sender.player(c.owner).power = c.power;
        const StateMessage m = encodeState(sender, {1, 0, 1, 0});  // its first shot

        Machine machine(3 - c.owner);
        MatchState& st = machine.st;
        ASSERT_EQ(st.shell(c.owner).x, 0);
        ASSERT_TRUE(machine.receive(m));
        EXPECT_EQ(st.shell(c.owner).x, 320);
        EXPECT_EQ(st.shell(c.owner).y, 280);
        EXPECT_EQ(st.shell(c.owner).ang, c.ang);
        for (int k = 1; k <= 10; ++k) {
            machine.frames(1);
            ASSERT_GT(st.shell(c.owner).x, 0) << "owner " << c.owner << " frame " << k;
            EXPECT_NEAR(st.shell(c.owner).x, 320 + c.dx * k, 1e-9)
                << "owner " << c.owner << " ang " << c.ang << " frame " << k;
            EXPECT_NEAR(st.shell(c.owner).y, 280 + c.dy * k, 1e-9)
                << "owner " << c.owner << " ang " << c.ang << " frame " << k;
        }
        EXPECT_EQ(st.shell(3 - c.owner).x, 0);
    }
}

}  // namespace
}  // namespace varnok
