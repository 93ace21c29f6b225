/*
 * Loads the pictures embedded in the program and checks their sizes, colour keys and transparent
 * corners, then draws a whole frame with them and the real text canvas. Each test loads its own
 * list and stops at once if that fails, since the later checks would have nothing to look at. The
 * last test also has to initialise the canvas before it draws.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assets/Assets.h"
#include "view/Assets.h"
#include "view/Frame.h"

namespace varnok {
namespace {

TEST(LoadPictures, EmbeddedPicturesHaveTheirSizesAndKeys) {
    PictureList pictures;
    std::string error;
    ASSERT_TRUE(loadPictures(pictures, error)) << error;
    const struct {
        int index, width, height;
        bool transparent;
        Rgb key;
    } want[] = {
        {assets::pictureTitle, 640, 100, false, {250, 252, 4}},
        {assets::pictureRedTank, 22, 22, true, {255, 255, 255}},
        {assets::pictureRedTank2, 22, 22, true, {255, 255, 255}},
        {assets::pictureBlueTank, 22, 22, true, {255, 255, 255}},
        {assets::pictureBlueTank2, 22, 22, true, {255, 255, 255}},
        {assets::pictureWeaponBonus, 32, 32, true, {240, 240, 242}},
        {assets::pictureRepairBonus, 32, 32, true, {252, 254, 252}},
        {assets::pictureShell, 6, 12, true, {0, 0, 0}},
    };
    // Keys are compared after packing, because pictures hold 16-bit colours. Near shades can meet
    // there: {252, 254, 252} packs to 0xFFFF, just as {255, 255, 255} does.
    for (const auto& w : want) {
        const Picture& p = pictures[w.index];
        EXPECT_EQ(p.width, w.width) << w.index;
        EXPECT_EQ(p.height, w.height) << w.index;
        EXPECT_EQ(p.transparent, w.transparent) << w.index;
        EXPECT_EQ(p.key, rgb565(w.key)) << w.index;
    }
    // The count is one past the last index, so this also shows that no picture was stored beyond
    // the table.
    EXPECT_FALSE(pictures[assets::pictureCount].loaded());
}

// Sprites keep their corners transparent, so the arena shows around a drawn tank or bonus.
TEST(LoadPictures, SpriteCornersAreTransparent) {
    PictureList pictures;
    std::string error;
    ASSERT_TRUE(loadPictures(pictures, error)) << error;
    // Indexes 1 to 6 are the tanks and bonuses. The title at 0 is opaque, so its corners need not
    // match its key.
    for (int i = 1; i <= 6; ++i) {
        const Picture& p = pictures[i];
        // Stops here on an empty picture, as front() and back() of an empty vector are undefined.
        ASSERT_TRUE(p.loaded()) << i;
        EXPECT_EQ(p.pixels.front(), p.key) << i;
        EXPECT_EQ(p.pixels.back(), p.key) << i;
    }
}

TEST(LoadPictures, RealFrameKeepsTheArenaBlackAroundSprites) {
    PictureList pictures;
    TextCanvas text;
    std::string error;
    ASSERT_TRUE(loadPictures(pictures, error)) << error;
    ASSERT_TRUE(text.init(error)) << error;
    // The sprites stand apart and below the title's 100 rows, so that only their own corner pixels
    // decide the result. The highest corner looked at is row 200 - 16 = 184.
    MatchState st;
    st.players[0].x = 100;
    st.players[0].y = 200;
    st.players[1].x = 300;
    st.players[1].y = 200;
    st.weaponBonus.x = st.repairBonus.x = 500;
    st.weaponBonus.y = 200;
    st.repairBonus.y = 400;
    st.shells[0] = {200, 300, 32};
    auto back = std::make_unique<BackSurface>();
    drawFrame(st, *back, pictures, text);
    // Each sprite's centre is painted, its top-left corner pixel left black.
    const struct {
        int x, y, half;
    } sprites[] = {{100, 200, 11}, {300, 200, 11}, {500, 200, 16}, {500, 400, 16}};
    for (const auto& s : sprites) {
        EXPECT_NE(back->at(s.x, s.y), 0) << s.x << "," << s.y;
        EXPECT_EQ(back->at(s.x - s.half, s.y - s.half), 0) << s.x << "," << s.y;
    }
}

}  // namespace
}  // namespace varnok
