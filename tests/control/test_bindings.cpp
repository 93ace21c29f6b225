// The bindings as data: every control of each player has a key, no key gives two controls,
// and a controller has every control once.
#include <gtest/gtest.h>

#include <set>

#include "control/Bindings.h"
#include "control/Held.h"

namespace varnok {
namespace {

// A binding is looked up among the controls already held before it is held itself, so a control
// listed twice is caught at its second entry. The set of keys spans both players, so they cannot
// share one.
TEST(Bindings, EachPlayersControlsHaveTheirOwnKeys) {
    Controls bound;
    std::set<int> keys;
    for (const KeyBinding& b : keyBindings) {
        EXPECT_FALSE(bound.held(b.player, b.control)) << "bound twice";
        bound.hold(b.player, b.control);
        for (int sc : b.scancodes) {
            // Zero stands for no key here, so several bindings may carry it.
            if (sc == 0) continue;
            EXPECT_TRUE(keys.insert(sc).second) << "scancode " << sc << " gives two controls";
            EXPECT_NE(sc, endMatchScancode);
        }
    }
    Controls all;
    for (int n : {1, 2}) all.player(n).fill(true);
    EXPECT_EQ(bound, all);
}

TEST(Bindings, ControllerHasEveryControlOnceAndBackIsNone) {
    PlayerControls bound{};
    for (const PadBinding& b : padBindings) {
        EXPECT_FALSE(bound[indexOf(b.control)]);
        bound[indexOf(b.control)] = true;
        EXPECT_NE(b.button, endMatchPadButton);
        EXPECT_TRUE(b.direction == 1 || b.direction == -1);
    }
    EXPECT_EQ(bound, (PlayerControls{true, true, true, true, true}));
}

// Places 0 and 9 are player 1's first control and player 2's last. Adding only ever presses: place
// 2 joins 0, and the empty set for player 2 leaves 9 held.
TEST(Controls, AddedDevicesHoldWhatEitherHolds) {
    Controls c = testing::heldAt({0, 9});
    c.add(1, PlayerControls{false, false, true, false, false});
    c.add(2, PlayerControls{});
    EXPECT_EQ(c, testing::heldAt({0, 2, 9}));
    EXPECT_THROW(c.player(0), std::out_of_range);
    EXPECT_THROW(c.player(3), std::out_of_range);
}

}  // namespace
}  // namespace varnok
