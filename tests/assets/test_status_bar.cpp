/*
 * Probes fixed regions of the 640 by 100 status bar, picture 0, where names, numbers, labels and
 * player tags have their places. Most checks sort pixels by brightness or by rough colour class,
 * so small changes of shade pass while a shifted or missing element fails. The fixture decodes the
 * picture again for each test, and coordinates count from the top left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "Readers.h"
#include "assets/Assets.h"

namespace varnok::assets::testing {
namespace {

// The weights add up to 1000, so the result stays within 0 to 255: white gives 255, pure red 76
// and pure blue 29.
int luma(Rgb c) {
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}
bool reddish(Rgb c) {
    return c.r >= 150 && c.g <= 90 && c.b <= 90;
}
// The margin over green admits (0, 128, 255) but turns away a cyan such as (0, 200, 255). The
// limit on red means no colour is both reddish and bluish.
bool bluish(Rgb c) {
    return c.b >= 150 && c.r <= 90 && c.b > c.g + 60;
}

class StatusBar : public ::testing::Test {
  protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can index bar without
    // checking its size.
    void SetUp() override {
        const Blob blob = picture(0);
        std::string why;
        auto bmp = readBmp(blob.data, blob.size, &why);
        ASSERT_TRUE(bmp) << why;
        ASSERT_EQ(bmp->width, 640);
        ASSERT_EQ(bmp->height, 100);
        bar = *bmp;
    }
    Bmp bar;
};

TEST_F(StatusBar, LinesUnderTheNamesAreRedThenBlue) {
    for (int x = 459; x <= 530; ++x)
        EXPECT_TRUE(reddish(bar.at(x, 29))) << "x " << x << " " << toString(bar.at(x, 29));
    for (int x = 568; x <= 639; ++x)
        EXPECT_TRUE(bluish(bar.at(x, 29))) << "x " << x << " " << toString(bar.at(x, 29));
    // Both lines are 72 columns long. Five columns on each side of this gap are left unchecked.
    for (int x = 536; x <= 562; ++x)
        EXPECT_FALSE(reddish(bar.at(x, 29)) || bluish(bar.at(x, 29))) << "gap at x " << x;
}

TEST_F(StatusBar, NamesSitOnPaleGroundAroundARedVersus) {
    struct Area {
        int left, top, right, bottom;
    };
    for (const Area& a : {Area{476, 11, 528, 27}, Area{573, 11, 639, 27}})
        for (int y = a.top; y <= a.bottom; ++y)
            for (int x = a.left; x <= a.right; ++x)
                ASSERT_GE(luma(bar.at(x, y)), 200) << "behind a name at (" << x << ", " << y << ")";
    int left = 640, right = -1, top = 100, bottom = -1;
    // Row 29 is left out because the red line there begins at column 459 and would stretch the box
    // far beyond the lettering.
    for (int y = 0; y <= 40; ++y)
        for (int x = 440; x < 640; ++x)
            if (y != 29 && reddish(bar.at(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_NEAR(left, 532, 2);
    EXPECT_NEAR(right, 570, 2);
    EXPECT_NEAR(top, 10, 2);
    EXPECT_NEAR(bottom, 23, 2);
}

TEST_F(StatusBar, NumbersSitOnDarkGround) {
    // Each band is 11 rows high, 60 to 70 and 75 to 85, sampled every tenth column across the two
    // number fields.
    for (int top : {60, 75})
        for (int y = top; y < top + 11; ++y)
            for (int x : {115, 125, 135, 145, 155, 165, 200, 210, 220, 230, 240, 250, 260})
                ASSERT_LE(luma(bar.at(x, y)), 60)
                    << "behind a number at (" << x << ", " << y << ")";
}

TEST_F(StatusBar, LabelsEndWhereTheNumbersBegin) {
    for (int top : {61, 76}) {
        // Each ends up as the last bright column found. A missing label leaves -1 and fails the
        // lower bound, and since the life scan runs on to 260, any bright pixel from column 200 on
        // breaks its upper bound.
        int scoreEnd = -1, lifeEnd = -1;
        for (int y = top; y <= top + 12; ++y) {
            for (int x = 56; x <= 114; ++x)
                if (luma(bar.at(x, y)) > 120) scoreEnd = std::max(scoreEnd, x);
            for (int x = 120; x <= 260; ++x)
                if (luma(bar.at(x, y)) > 120) lifeEnd = std::max(lifeEnd, x);
        }
        EXPECT_GE(scoreEnd, 108) << "row at y " << top;
        EXPECT_LE(scoreEnd, 111) << "row at y " << top;
        EXPECT_GE(lifeEnd, 195) << "row at y " << top;
        EXPECT_LE(lifeEnd, 199) << "row at y " << top;
    }
    // nothing bright in the lower left outside the two rows
    for (int y = 56; y < 100; ++y) {
        if ((y >= 61 && y <= 73) || (y >= 76 && y <= 88)) continue;
        for (int x = 0; x <= 300; ++x)
            ASSERT_LE(luma(bar.at(x, y)), 120) << "stray mark at (" << x << ", " << y << ")";
    }
}

TEST_F(StatusBar, PlayerTagsAreRedAndBlueWithWhiteLetters) {
    struct Tag {
        int top;
        // A pointer to reddish or bluish lets one loop check both tags.
        bool (*colour)(Rgb);
    };
    for (const Tag& t : {Tag{61, reddish}, Tag{76, bluish}}) {
        int coloured = 0, white = 0, total = 0;
        for (int y = t.top; y <= t.top + 12; ++y)
            for (int x = 6; x <= 44; ++x) {
                ++total;
                coloured += t.colour(bar.at(x, y));
                white += bar.at(x, y) == Rgb{255, 255, 255};
            }
        // A tag covers 13 rows of 39 columns, 507 pixels, so at least 254 must have the team
        // colour.
        EXPECT_GT(coloured, total / 2) << "tag at y " << t.top;
        EXPECT_GT(white, 20) << "tag at y " << t.top;
    }
}

TEST_F(StatusBar, TitleIsRedOnYellowOverABlueCurve) {
    std::map<int, int> counts;  // palette-free: count by packed colour
    int red = 0, blue = 0;
    for (int y = 0; y <= 55; ++y)
        for (int x = 0; x <= 300; ++x) {
            const Rgb p = bar.at(x, y);
            // Packs a colour into one integer, eight bits per channel, to serve as the map key;
            // the most frequent one is taken as the ground.
            ++counts[(p.r << 16) | (p.g << 8) | p.b];
            // Red counts only down to row 40 and blue only from row 36, so strays elsewhere cannot
            // help either total.
            red += reddish(p) && y <= 40;
            blue += bluish(p) && y >= 36;
        }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_EQ(most->first, (250 << 16) | (252 << 8) | 4) << "the ground is the yellow";
    EXPECT_GT(red, 2000);
    EXPECT_GT(blue, 400);
}

TEST_F(StatusBar, GroundDarkensToBlack) {
    for (int x : {0, 250, 320, 400, 639}) {
        // Equal neighbours are allowed, so flat stretches pass. The last step compares row 98 with
        // row 99, the bottom one.
        for (int y = 57; y < 99; ++y)
            EXPECT_GE(luma(bar.at(x, y)), luma(bar.at(x, y + 1))) << "(" << x << ", " << y << ")";
        EXPECT_LE(luma(bar.at(x, 99)), 4) << "bottom at x " << x;
    }
}

}  // namespace
}  // namespace varnok::assets::testing
