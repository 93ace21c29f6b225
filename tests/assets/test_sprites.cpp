/*
 * Checks what the pictures show rather than how they are stored: team colours, barrel positions,
 * matching tank outlines and the two ends of the shell. load() decodes each picture into pixels
 * with the top row first, so row 0 is where barrels and shell nose point. Colours from the table
 * must match exactly, while the shell is judged by colour ranges.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Readers.h"
#include "assets/Assets.h"

namespace varnok::assets::testing {
namespace {

// A failed parse is recorded and yields an empty Bmp, in which shows() finds no colour.
Bmp load(int index) {
    const Blob blob = picture(index);
    std::string why;
    auto bmp = readBmp(blob.data, blob.size, &why);
    EXPECT_TRUE(bmp) << why;
    return bmp ? *bmp : Bmp{};
}

bool shows(const Bmp& bmp, Rgb colour) {
    for (const Rgb& p : bmp.pixels)
        if (p == colour) return true;
    return false;
}

struct PaletteCase {
    int index;
    const char* name;
    std::vector<Rgb> colours;  // each must appear somewhere in the picture
};

void PrintTo(const PaletteCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr Rgb white{255, 255, 255}, outline{4, 2, 4}, trim{252, 182, 28}, barrel{192, 192, 192};
constexpr Rgb redHull{180, 2, 20}, blue{0, 0, 255}, lightBlue{0, 128, 255}, red{255, 0, 0};

// The red tanks must also contain blue and the blue tanks red, so a tank's list is not just its
// own team's colours.
const PaletteCase paletteCases[] = {
    {pictureRedTank, "tr1", {redHull, outline, trim, barrel, blue}},
    {pictureRedTank2, "tr2", {redHull, outline, trim, barrel, blue}},
    {pictureBlueTank, "tb1", {blue, lightBlue, outline, trim, barrel, red}},
    {pictureBlueTank2, "tb2", {blue, lightBlue, outline, trim, barrel, red}},
    {pictureWeaponBonus, "bonus1", {{160, 205, 164}, {124, 204, 124}}},
    {pictureRepairBonus, "bonus2", {{236, 234, 236}, {252, 2, 4}, {252, 130, 68}}},
    {pictureTitle, "title", {{250, 252, 4}}},
};

class SpriteColours : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(SpriteColours, ShowTheirTeamAndPartColours) {
    const Bmp bmp = load(GetParam().index);
    for (const Rgb& c : GetParam().colours)
        EXPECT_TRUE(shows(bmp, c)) << GetParam().name << " lacks " << toString(c);
}

INSTANTIATE_TEST_SUITE_P(Assets, SpriteColours, ::testing::ValuesIn(paletteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs of barrel grey along one row, as (first, last) columns.
std::vector<std::pair<int, int>> greyRuns(const Bmp& bmp, int y) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < bmp.width; ++x) {
        const Rgb p = bmp.at(x, y);
        const bool grey = p == Rgb{192, 192, 192};
        if (!grey) continue;
        // A grey pixel right after the last run extends it, otherwise it opens a new one. Grey at
        // columns 8, 9, 12 and 13 gives (8, 9) and (12, 13).
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

TEST(Tanks, PointUpWithOneOrTwoBarrelsInTheMiddle) {
    struct Case {
        int index;
        std::vector<std::pair<int, int>> barrels;  // grey runs on the top row
    };
    // In a picture 22 wide the middle lies between columns 10 and 11. The double barrels mirror
    // each other about it: 21 - 8 = 13 and 21 - 9 = 12.
    const Case cases[] = {{pictureRedTank, {{10, 11}}},
                          {pictureBlueTank, {{10, 11}}},
                          {pictureRedTank2, {{8, 9}, {12, 13}}},
                          {pictureBlueTank2, {{8, 9}, {12, 13}}}};
    for (const Case& c : cases) {
        const Bmp bmp = load(c.index);
        EXPECT_EQ(greyRuns(bmp, 0), c.barrels) << "picture " << c.index;
        // the barrels reach down to the turret: the same runs several rows lower
        EXPECT_EQ(greyRuns(bmp, 5), c.barrels) << "picture " << c.index;
    }
}

TEST(Tanks, RedAndBlueShareTheirShapes) {
    for (auto [redIndex, blueIndex] :
         {std::pair{pictureRedTank, pictureBlueTank}, {pictureRedTank2, pictureBlueTank2}}) {
        const Bmp r = load(redIndex), b = load(blueIndex);
        ASSERT_EQ(r.pixels.size(), b.pixels.size());
        // Only whether a pixel is the white key is compared, so the hulls may differ in colour but
        // not in outline.
        for (std::size_t i = 0; i < r.pixels.size(); ++i)
            EXPECT_EQ(r.pixels[i] == white, b.pixels[i] == white)
                << "pictures " << redIndex << " and " << blueIndex << " differ in shape at pixel "
                << i;
    }
}

TEST(Shell, GreyNoseOnTopAndFlameAtTheTail) {
    const Bmp bmp = load(7);
    // 6 columns by 12 rows; the at() calls below rely on it.
    ASSERT_EQ(bmp.pixels.size(), 72u);
    bool greyNose = false, yellow = false, redFlame = false;
    for (int x = 0; x < bmp.width; ++x) {
        const Rgb p = bmp.at(x, 0);
        // Lets blue exceed green by up to 4, so (192, 192, 196) still passes. The floor of 64
        // keeps the black background from counting as the nose.
        greyNose |= p.r == p.g && p.g + 4 >= p.b && p.r >= 64;
        // Rows 8 to 11 are the last four. Green separates the two flame colours, and an orange
        // such as (255, 120, 0) counts as neither.
        for (int y = 8; y < bmp.height; ++y) {
            const Rgb f = bmp.at(x, y);
            yellow |= f.r >= 200 && f.g >= 180 && f.b <= 100;
            redFlame |= f.r >= 200 && f.g <= 60 && f.b <= 60;
        }
    }
    EXPECT_TRUE(greyNose);
    EXPECT_TRUE(yellow);
    EXPECT_TRUE(redFlame);
}

}  // namespace
}  // namespace varnok::assets::testing
