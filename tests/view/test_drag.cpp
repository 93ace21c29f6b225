#include <gtest/gtest.h>

#include "view/Drag.h"

namespace varnok {
namespace {

struct DragCase {
    const char* what;
    int left, top, x, y, dragX, dragY, screenW, screenH;
    int wantLeft, wantTop;
};

class DragTarget : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragTarget, SnapsAndStaysOnScreen) {
    const DragCase& c = GetParam();
    int l = -1, t = -1;
    dragTarget(c.left, c.top, c.x, c.y, c.dragX, c.dragY, c.screenW, c.screenH, l, t);
    EXPECT_EQ(l, c.wantLeft) << c.what;
    EXPECT_EQ(t, c.wantTop) << c.what;
}

// The window starts at (100, 100) and the pointer was pressed at (50, 40) in it, so a move
// to (x, y) asks for left 100 + x - 50 and top 100 + y - 40.
INSTANTIATE_TEST_SUITE_P(
    Screen1024x768, DragTarget,
    ::testing::Values(
        DragCase{"follows the pointer", 100, 100, 150, 140, 50, 40, 1024, 768, 200, 200},
        DragCase{"right edge 10 away stays", 100, 100, 324, 40, 50, 40, 1024, 768, 374, 100},
        DragCase{"right edge 9 away snaps flush", 100, 100, 325, 40, 50, 40, 1024, 768, 384, 100},
        DragCase{"past the right edge lies flush", 100, 100, 900, 40, 50, 40, 1024, 768, 384, 100},
        DragCase{"bottom edge 10 away stays", 100, 100, 50, 218, 50, 40, 1024, 768, 100, 278},
        DragCase{"bottom edge 9 away snaps flush", 100, 100, 50, 219, 50, 40, 1024, 768, 100, 288},
        DragCase{"left 10 stays", 100, 100, -40, 40, 50, 40, 1024, 768, 10, 100},
        DragCase{"left 9 snaps to 0", 100, 100, -41, 40, 50, 40, 1024, 768, 0, 100},
        DragCase{"top 9 snaps to 0", 100, 100, 50, -51, 50, 40, 1024, 768, 100, 0},
        DragCase{"negative left and top stay 0", 100, 100, -500, -600, 50, 40, 1024, 768, 0, 0},
        DragCase{"no move leaves the window", 100, 100, 50, 40, 50, 40, 1024, 768, 100, 100}));

INSTANTIATE_TEST_SUITE_P(
    ScreenOfWindowSize, DragTarget,
    ::testing::Values(DragCase{"small move", 0, 0, 60, 50, 50, 40, 640, 480, 0, 0},
                      DragCase{"large move", 0, 0, 600, 400, 50, 40, 640, 480, 0, 0},
                      DragCase{"negative move", 0, 0, -30, -30, 50, 40, 640, 480, 0, 0}));

TEST(DragTarget, ExtremePointerPositionsDoNotOverflow) {
    int l = -1, t = -1;
    dragTarget(2000000000, 2000000000, 2000000000, 2000000000, -2000000000, -2000000000, 1024, 768,
               l, t);
    EXPECT_EQ(l, 384);
    EXPECT_EQ(t, 288);
    dragTarget(-2000000000, -2000000000, -2000000000, -2000000000, 2000000000, 2000000000, 1024,
               768, l, t);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 0);
}

}  // namespace
}  // namespace varnok
