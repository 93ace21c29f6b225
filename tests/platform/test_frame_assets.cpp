#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assets/Assets.h"
#include "platform/Pictures.h"
#include "platform/TextCanvas.h"
#include "view/Frame.h"

namespace varnok {
namespace {

// Antialiased glyphs rarely cover a pixel fully at 8 points: judge the hue, not exact colours.
bool whitish(Pixel p) {
    return (p >> 11) >= 16 && ((p >> 5) & 63) >= 32 && (p & 31) >= 16;
}
bool reddish(Pixel p) {
    return (p >> 11) >= 16 && ((p >> 5) & 63) < 16 && (p & 31) < 8;
}

TEST(LoadPictures, EmbeddedPicturesHaveTheirSizesAndKeys) {
    PictureList pictures;
    ASSERT_NO_THROW(loadPictures(pictures));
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
    for (const auto& w : want) {
        const Picture& p = pictures[w.index];
        EXPECT_EQ(p.width, w.width) << w.index;
        EXPECT_EQ(p.height, w.height) << w.index;
        EXPECT_EQ(p.transparent, w.transparent) << w.index;
        EXPECT_EQ(p.key, rgb565(w.key)) << w.index;
    }
    EXPECT_FALSE(pictures[assets::pictureCount].loaded());
}

// Sprites keep their corners transparent, so the arena shows around a drawn tank or bonus.
TEST(LoadPictures, SpriteCornersAreTransparent) {
    PictureList pictures;
    ASSERT_NO_THROW(loadPictures(pictures));
    for (int i = 1; i <= 6; ++i) {
        const Picture& p = pictures[i];
        ASSERT_TRUE(p.loaded()) << i;
        EXPECT_EQ(p.pixels.front(), p.key) << i;
        EXPECT_EQ(p.pixels.back(), p.key) << i;
    }
}

TEST(LoadPictures, RealFrameKeepsTheArenaBlackAroundSprites) {
    PictureList pictures;
    TextCanvas text;
    ASSERT_NO_THROW(loadPictures(pictures));
    ASSERT_NO_THROW(text.init());
    MatchState match;
    match.players[0].x = 100;
    match.players[0].y = 200;
    match.players[1].x = 300;
    match.players[1].y = 200;
    match.weaponBonus.x = match.repairBonus.x = 500;
    match.weaponBonus.y = 200;
    match.repairBonus.y = 400;
    match.shells[0] = {200, 300, 32};
    auto back = std::make_unique<BackSurface>();
    drawFrame(match, *back, pictures, text);
    // Each sprite's centre is painted, its top-left corner pixel left black.
    const struct {
        int x, y, half;
    } sprites[] = {{100, 200, 11}, {300, 200, 11}, {500, 200, 16}, {500, 400, 16}};
    for (const auto& s : sprites) {
        EXPECT_NE(back->at(s.x, s.y), 0) << s.x << "," << s.y;
        EXPECT_EQ(back->at(s.x - s.half, s.y - s.half), 0) << s.x << "," << s.y;
    }
}

// The real glyphs land in their places on the real status bar: white numbers, red names, and
// nothing white or red in the arena below it.
TEST(LoadPictures, RealFrameWritesNumbersAndNamesInTheirPlaces) {
    PictureList pictures;
    TextCanvas text;
    ASSERT_NO_THROW(loadPictures(pictures));
    ASSERT_NO_THROW(text.init());
    MatchState match;
    match.weaponBonus.x = match.weaponBonus.y = match.repairBonus.x = match.repairBonus.y = -1000;
    for (auto& p : match.players) p.x = p.y = -1000;
    match.players[0].life = -1050;
    match.players[1].life = 100;
    match.players[0].name = std::string(20, 'W');
    match.players[1].name = "Blue";
    auto back = std::make_unique<BackSurface>();
    // Without the status bar behind them the glyphs are judged against black.
    PictureList none;
    drawFrame(match, *back, none, text);
    const struct {
        int x0, y0, x1, y1;
        bool (*colour)(Pixel);
    } places[] = {
        {200, 60, 240, 74, whitish},  // life 1
        {200, 75, 230, 89, whitish},  // life 2
        {115, 60, 130, 74, whitish},  // score 1
        {115, 75, 130, 89, whitish},  // score 2
        {476, 11, 560, 30, reddish},  // name 1
        {569, 11, 640, 30, reddish},  // name 2
        {225, 60, 240, 74, whitish},  // "-1050" is written in full
    };
    for (const auto& p : places) {
        int n = 0;
        for (int y = p.y0; y < p.y1; ++y)
            for (int x = p.x0; x < p.x1; ++x) n += p.colour(back->at(x, y));
        EXPECT_GT(n, 3) << p.x0 << "," << p.y0;
    }
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool inText =
                (y >= 11 && y < 32 && x >= 476) ||
                (y >= 60 && y < 90 && ((x >= 115 && x < 145) || (x >= 200 && x < 250)));
            if (inText) continue;
            ASSERT_FALSE(whitish(back->at(x, y)) || reddish(back->at(x, y))) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace varnok
