/*
 * Checks how a dragged window's place is worked out from the pointer, the pressed point and the
 * screen's size. A table of cases goes through one shared check, which covers following, snapping
 * and staying on screen, and two further tests cover runs of short moves and extreme values. The
 * window is 640 x 480 throughout: on a 1024 x 768 screen the furthest left and top are 1024 - 640
 * = 384 and 768 - 480 = 288.
 */
#include <gtest/gtest.h>

#include "view/Drag.h"

namespace varnok {
namespace {

struct DragCase {
    const char* what;
    int pointerX, pointerY, dragX, dragY, screenW, screenH;
    int wantLeft, wantTop;
};

class DragTarget : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragTarget, SnapsAndStaysOnScreen) {
    const DragCase& c = GetParam();
    // Both results start at -1, which no case expects, so an output that was not written fails the
    // check.
    int l = -1, t = -1;
    dragTarget(c.pointerX, c.pointerY, c.dragX, c.dragY, c.screenW, c.screenH, l, t);
    EXPECT_EQ(l, c.wantLeft) << c.what;
    EXPECT_EQ(t, c.wantTop) << c.what;
}

// The pointer was pressed at (50, 40) of the picture, so with the pointer at (x, y) on the
// screen the window asks for left x - 50 and top y - 40.
INSTANTIATE_TEST_SUITE_P(
    Screen1024x768, DragTarget,
    ::testing::Values(
        DragCase{"follows the pointer", 250, 240, 50, 40, 1024, 768, 200, 200},
        DragCase{"right edge 10 away stays", 424, 140, 50, 40, 1024, 768, 374, 100},
        DragCase{"right edge 9 away snaps flush", 425, 140, 50, 40, 1024, 768, 384, 100},
        DragCase{"past the right edge lies flush", 1000, 140, 50, 40, 1024, 768, 384, 100},
        DragCase{"bottom edge 10 away stays", 150, 318, 50, 40, 1024, 768, 100, 278},
        DragCase{"bottom edge 9 away snaps flush", 150, 319, 50, 40, 1024, 768, 100, 288},
        DragCase{"left 10 stays", 60, 140, 50, 40, 1024, 768, 10, 100},
        DragCase{"left 9 snaps to 0", 59, 140, 50, 40, 1024, 768, 0, 100},
        DragCase{"top 9 snaps to 0", 150, 49, 50, 40, 1024, 768, 100, 0},
        DragCase{"negative left and top stay 0", -400, -500, 50, 40, 1024, 768, 0, 0},
        DragCase{"pointer at the press point leaves the window", 150, 140, 50, 40, 1024, 768, 100,
                 100}));

// A screen as large as the window leaves no room: 640 - 640 = 0 and 480 - 480 = 0. The large move
// asks for left 600 - 50 = 550 and still gets 0.
INSTANTIATE_TEST_SUITE_P(ScreenOfWindowSize, DragTarget,
                         ::testing::Values(DragCase{"small move", 60, 50, 50, 40, 640, 480, 0, 0},
                                           DragCase{"large move", 600, 400, 50, 40, 640, 480, 0, 0},
                                           DragCase{"negative move", -30, -30, 50, 40, 640, 480, 0,
                                                    0}));

// Away from the edges every move of the pointer, however short, moves the window by as much:
// the pressed point never falls behind.
TEST(DragTarget, ShortMovesKeepThePressedPointUnderThePointer) {
    // Left starts at 500 - 320 = 180 and top at 400 - 240 = 160. A round adds 5 and 4, so five
    // rounds end at 205 and 180, far from the limits 1280 and 600, and no snapping interferes.
    const int dragX = 320, dragY = 240;
    int px = 500, py = 400;
    const int moves[][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 0}, {2, -1}, {-2, 2}, {3, 3}, {1, -2}};
    for (int round = 0; round < 5; ++round) {
        for (const auto& m : moves) {
            px += m[0];
            py += m[1];
            int l = -1, t = -1;
            dragTarget(px, py, dragX, dragY, 1920, 1080, l, t);
            EXPECT_EQ(l + dragX, px) << "pointer at " << px << ", " << py;
            EXPECT_EQ(t + dragY, py) << "pointer at " << px << ", " << py;
        }
    }
}

TEST(DragTarget, ExtremePointerPositionsDoNotOverflow) {
    int l = -1, t = -1;
    // The plain difference is 4000000000, beyond a 32-bit int, and signed overflow is undefined.
    // The window must still end flush in the bottom right corner, and below in the top left one.
    dragTarget(2000000000, 2000000000, -2000000000, -2000000000, 1024, 768, l, t);
    EXPECT_EQ(l, 384);
    EXPECT_EQ(t, 288);
    dragTarget(-2000000000, -2000000000, 2000000000, 2000000000, 1024, 768, l, t);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 0);
}

}  // namespace
}  // namespace varnok
