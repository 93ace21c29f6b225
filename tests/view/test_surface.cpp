/*
 * Draws small pictures of known pixels onto a surface filled with one background colour and checks
 * every pixel of the result. Quarter turns and plain copies are compared with a picture worked out
 * here pixel by pixel, while turns at the other angles are compared with the surface's own direct
 * draw or checked by where their pixels lie on average. Most comparisons take in the whole
 * surface, so a stray pixel far from the picture fails too. Positions at the limits of int and
 * pictures with too few pixels are drawn as well, since these must leave the surface as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "view/BackSurface.h"

namespace varnok {
namespace {

// The numbered pixels start at 100 and the largest picture here has 1024 of them, so they end at
// 1123, below 0x1234 (4660). A drawn pixel is thus never mistaken for background.
constexpr Pixel background = 0x1234;
constexpr Pixel keyColour = 0xFFFF;

// A picture whose every pixel differs from the others (except the key pixels), so a pixel
// that lands in the wrong place is seen.
Picture numbered(int w, int h, bool transparent) {
    // Needs w * h of at least 1, because pixel 0 is written below. The key pixels are set in
    // opaque pictures too, where they must be drawn like the rest.
    Picture p;
    p.width = w;
    p.height = h;
    p.transparent = transparent;
    p.key = keyColour;
    for (int i = 0; i < w * h; ++i) p.pixels.push_back(static_cast<Pixel>(100 + i));
    // A few key pixels in a corner and in the middle.
    p.pixels[0] = keyColour;
    // In a 7 x 5 picture this is index 17, column 3 of row 2, the exact middle. In a 6 x 4 one it
    // is index 12, column 0 of row 2, on the left edge.
    p.pixels[static_cast<std::size_t>(w * h / 2)] = keyColour;
    return p;
}

std::unique_ptr<BackSurface> blank() {
    auto s = std::make_unique<BackSurface>();
    s->fill(background);
    return s;
}

// Where a quarter turn sends the picture pixel (i, j): its centre, offset (u, v) from the
// picture's centre, lands at (X + u cos - v sin, Y + u sin + v cos).
std::vector<Pixel> quarterTurnExpected(const Picture& pic, int x, int y, int quarter) {
    // Cosine and sine of 0, 90, 180 and 270 degrees as whole numbers, so the expected places carry
    // no rounding error. As y grows downwards, quarter 1 turns clockwise on the screen.
    static constexpr int cosq[4] = {1, 0, -1, 0};
    static constexpr int sinq[4] = {0, 1, 0, -1};
    std::vector<Pixel> want(BackSurface::width * BackSurface::height, background);
    for (int j = 0; j < pic.height; ++j) {
        for (int i = 0; i < pic.width; ++i) {
            // For a 6 x 4 picture at (100, 100) and quarter 1, pixel (0, 0) has u = -2.5 and v =
            // -1.5, so it lands at (101.5, 97.5), in surface pixel (101, 97). Both sides must be
            // even: then the centres land on halves and the floor below is never taken on a
            // pixel's border.
            const double u = i + 0.5 - pic.width / 2.0, v = j + 0.5 - pic.height / 2.0;
            const double px = x + u * cosq[quarter] - v * sinq[quarter];
            const double py = y + u * sinq[quarter] + v * cosq[quarter];
            // A centre at -0.5 must become column -1 and be clipped; cutting off the fraction
            // would put it in column 0. The sum is made in double and kept in long long, so
            // positions near INT_MAX don't wrap round onto the surface.
            const long long dx = std::llround(std::floor(px)), dy = std::llround(std::floor(py));
            if (dx < 0 || dy < 0 || dx >= BackSurface::width || dy >= BackSurface::height) continue;
            const Pixel p = pic.pixels[static_cast<std::size_t>(j * pic.width + i)];
            if (pic.transparent && p == pic.key) continue;
            want[static_cast<std::size_t>(dy * BackSurface::width + dx)] = p;
        }
    }
    return want;
}

// Copies the pixels row by row, so (x, y) is at y * width + x, the order the expected vectors use.
std::vector<Pixel> contents(const BackSurface& s) {
    return {s.data(), s.data() + BackSurface::width * BackSurface::height};
}

// The angle is in 256ths of a full turn. The quarter is written out by hand for each case, so the
// expected picture doesn't rest on reducing the angle in the same way as the code under test.
struct QuarterCase {
    std::int32_t angle;
    int quarter;
    int x, y;
    bool transparent;
};

class QuarterTurns : public ::testing::TestWithParam<QuarterCase> {};

TEST_P(QuarterTurns, EveryPixelLandsWhereTheTurnSendsIt) {
    const QuarterCase c = GetParam();
    const Picture pic = numbered(6, 4, c.transparent);
    auto s = blank();
    s->drawRotated(pic, c.x, c.y, pic.width, pic.height, 0.5, 0.5, c.angle);
    EXPECT_EQ(contents(*s), quarterTurnExpected(pic, c.x, c.y, c.quarter));
}

// Angles outside 0..255 wrap: -64 is 192, three quarters, and 64 + 512 is 64, one quarter.
// INT32_MIN is a multiple of 256 and so upright, but it can't be negated in 32 bits. The last case
// is opaque, so its key pixels must appear.
INSTANTIATE_TEST_SUITE_P(
    Angles, QuarterTurns,
    ::testing::Values(QuarterCase{0, 0, 100, 100, true}, QuarterCase{64, 1, 100, 100, true},
                      QuarterCase{128, 2, 100, 100, true}, QuarterCase{192, 3, 100, 100, true},
                      QuarterCase{-64, 3, 100, 100, true}, QuarterCase{-128, 2, 100, 100, true},
                      QuarterCase{256, 0, 100, 100, true}, QuarterCase{64 + 512, 1, 100, 100, true},
                      QuarterCase{INT32_MIN, 0, 100, 100, true},
                      QuarterCase{64, 1, 100, 100, false}));

// Each edge of the surface, partly and wholly outside, at upright and sideways turns.
INSTANTIATE_TEST_SUITE_P(
    Clipping, QuarterTurns,
    ::testing::Values(QuarterCase{0, 0, 1, 200, true}, QuarterCase{64, 1, 1, 200, true},
                      QuarterCase{0, 0, 638, 200, true}, QuarterCase{64, 1, 639, 200, true},
                      QuarterCase{0, 0, 300, 1, true}, QuarterCase{64, 1, 300, 0, true},
                      QuarterCase{0, 0, 300, 478, true}, QuarterCase{192, 3, 300, 479, true},
                      QuarterCase{0, 0, 0, 0, true}, QuarterCase{128, 2, 640, 480, true},
                      QuarterCase{0, 0, -3, 200, true}, QuarterCase{0, 0, 643, 200, true},
                      QuarterCase{0, 0, 300, -2, true}, QuarterCase{0, 0, 300, 482, true},
                      QuarterCase{0, 0, INT_MAX, INT_MAX, true},
                      QuarterCase{64, 1, INT_MIN, INT_MIN, true},
                      QuarterCase{0, 0, INT_MAX, 200, true},
                      QuarterCase{0, 0, 200, INT_MIN, true}));

TEST(RotatedDraw, AnglesEqualModuloAFullTurnGiveTheSamePixels) {
    const Picture pic = numbered(7, 5, true);
    // The first of each pair must come down to the second in 0..255. The % operator alone would
    // leave -32 as -32, not 224.
    const std::pair<std::int32_t, std::int32_t> same[] = {
        {-32, 224}, {-128, 128}, {-1, 255}, {INT32_MAX, 255}, {INT32_MIN + 13, 13}, {300, 44}};
    for (const auto& [a, b] : same) {
        auto s1 = blank();
        auto s2 = blank();
        s1->drawRotated(pic, 50, 60, pic.width, pic.height, 0.5, 0.5, a);
        s2->drawRotated(pic, 50, 60, pic.width, pic.height, 0.5, 0.5, b);
        EXPECT_EQ(contents(*s1), contents(*s2)) << a << " vs " << b;
    }
}

// A sprite points up in its picture; turned by a heading it points along that heading:
// the half that was on top moves to the direction (sin t, -cos t) from the centre.
TEST(RotatedDraw, TurnedSpritePointsAlongItsHeading) {
    Picture pic;
    pic.width = pic.height = 16;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) pic.pixels.push_back(j < 8 ? 1 : 2);
    // Steps of a sixteenth of a turn, so the slanting turns are covered too; the negative angles
    // repeat 128 to 240 under other numbers.
    for (std::int32_t angle = -128; angle < 256; angle += 16) {
        auto s = blank();
        s->drawRotated(pic, 100, 100, 16, 16, 0.5, 0.5, angle);
        // The sums give the mean offset of the top half's pixels. If none were drawn, 0 / 0 gives
        // NaN and the near checks fail, so an empty result can't pass.
        double sx = 0, sy = 0, n = 0, all = 0;
        // The corners of a 16 x 16 picture are about 11.3 from its centre, so this window, 30 each
        // way, holds it at every angle.
        for (int y = 70; y < 130; ++y) {
            for (int x = 70; x < 130; ++x) {
                const Pixel p = s->at(x, y);
                if (p != background) ++all;
                if (p != 1) continue;
                sx += x + 0.5 - 100;
                sy += y + 0.5 - 100;
                ++n;
            }
        }
        const double t = 2 * std::numbers::pi * angle / 256;
        // The top half is 8 rows high, so its middle lies 4 from the centre. At angle 64 the
        // expected mean is (4, 0), pointing right. The 0.6 leaves room for edge pixels rounding
        // one way or the other.
        EXPECT_NEAR(sx / n, 4 * std::sin(t), 0.6) << angle;
        EXPECT_NEAR(sy / n, -4 * std::cos(t), 0.6) << angle;
        EXPECT_NEAR(all, 256, 16) << angle;  // the turn keeps the area, nothing smeared
    }
}

TEST(RotatedDraw, ScalesToTheGivenSize) {
    const Picture pic = numbered(3, 2, false);
    auto s = blank();
    // A 6 x 4 result centred on (20, 20) starts at 20 - 3 = 17 and 20 - 2 = 18. Each picture pixel
    // covers a 2 x 2 block: x = 3, y = 2 reads index 1 * 3 + 1 = 4.
    s->drawRotated(pic, 20, 20, 6, 4, 0.5, 0.5, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(s->at(17 + x, 18 + y),
                      pic.pixels[static_cast<std::size_t>(y / 2 * 3 + x / 2)]);
    // Columns 17 to 22 are drawn, so 16 and 23 are the first ones that must stay untouched.
    EXPECT_EQ(s->at(16, 18), background);
    EXPECT_EQ(s->at(23, 18), background);
}

// The kept turns must draw exactly what working each pixel out does: every angle, pictures
// keyed and opaque, scaled, turned about other points, placed inside, across each edge and
// off the surface, and drawn into clip boxes; the whole surface is compared.
TEST(RotatedDraw, KeptTurnsDrawWhatTheDirectDrawDoes) {
    const struct {
        Picture pic;
        int w, h;
        double cx, cy;
    } pictures[] = {
        {numbered(7, 5, true), 7, 5, 0.5, 0.5},      {numbered(6, 12, true), 6, 12, 0.5, 0.5},
        {numbered(22, 22, false), 22, 22, 0.5, 0.5}, {numbered(32, 32, true), 32, 32, 0.5, 0.5},
        {numbered(3, 2, false), 6, 4, 0.5, 0.5},     {numbered(9, 4, true), 9, 4, 0.0, 0.0},
        {numbered(8, 8, true), 13, 5, 0.3, 0.8},
    };
    const std::pair<int, int> places[] = {{320, 240}, {2, 3},       {637, 300},  {300, 478},
                                          {-5, 100},  {100, -9},    {700, 500},  {639, 479},
                                          {0, 0},     {INT_MAX, 5}, {5, INT_MIN}};
    // After the whole surface come a box that cuts into pictures at the first place, a strip at
    // the left edge, and a box ending just below row 240, so that it cuts through the first place.
    const Box clips[] = {{0, 0, BackSurface::width, BackSurface::height},
                         {310, 235, 325, 250},
                         {0, 0, 4, 480},
                         {300, 0, 640, 241}};
    auto kept = blank();
    auto direct = blank();
    for (const auto& [pic, w, h, cx, cy] : pictures) {
        // The places and clips are inside the angle loop, so one turn is asked for many times in a
        // row: 4 times at most angles and 44 at every fifth.
        for (std::int32_t angle = 0; angle < 256; ++angle) {
            for (const auto& [x, y] : places) {
                for (const Box& clip : clips) {
                    // Every angle at the first place, every fifth one elsewhere.
                    if (x != 320 && angle % 5 != 0) continue;
                    for (BackSurface* s : {kept.get(), direct.get()}) {
                        // The last round's box is lifted before the fill and the new one set after
                        // it, so no clip is in force while the background is laid.
                        s->unclip();
                        s->fill(background);
                        s->clipTo(clip);
                    }
                    kept->drawRotated(pic, x, y, w, h, cx, cy, angle);
                    direct->drawRotatedDirect(pic, x, y, w, h, cx, cy, angle);
                    // Stops at the first difference, as a fault in the turning could otherwise
                    // report thousands of cases.
                    ASSERT_TRUE(std::equal(kept->data(),
                                           kept->data() + BackSurface::width * BackSurface::height,
                                           direct->data()))
                        << pic.width << "x" << pic.height << " as " << w << "x" << h << " about "
                        << cx << "," << cy << " angle " << angle << " at " << x << "," << y
                        << " clip " << clip.left << "," << clip.top << "," << clip.right << ","
                        << clip.bottom;
                }
            }
        }
    }
}

// A picture changed in place, or another at the same address, is turned anew.
TEST(RotatedDraw, AChangedPictureIsNotDrawnFromItsOldTurns) {
    Picture pic = numbered(10, 6, true);
    auto s = blank();
    s->drawRotated(pic, 100, 100, pic.width, pic.height, 0.5, 0.5, 40);
    // The address, size and angle stay as they were in the first draw; only the pixel values
    // differ. The former key pixels no longer match the key, so they must now be drawn.
    for (Pixel& p : pic.pixels) p = static_cast<Pixel>(p + 7);
    auto kept = blank();
    auto direct = blank();
    kept->drawRotated(pic, 100, 100, pic.width, pic.height, 0.5, 0.5, 40);
    direct->drawRotatedDirect(pic, 100, 100, pic.width, pic.height, 0.5, 0.5, 40);
    EXPECT_EQ(contents(*kept), contents(*direct));
    // Clears the first drawing, so that what is compared comes from the second draw alone. Unlike
    // the fresh surface above, this one has already turned the old pixels.
    s->fill(background);
    s->drawRotated(pic, 100, 100, pic.width, pic.height, 0.5, 0.5, 40);
    EXPECT_EQ(contents(*s), contents(*direct)) << "the same surface, after the change";
}

TEST(RotatedDraw, NothingForEmptyOrNegativeSizesOrNoPicture) {
    const Picture pic = numbered(4, 4, false);
    // INT_MIN is here because it has no positive counterpart in int.
    const std::pair<int, int> sizes[] = {{0, 4}, {4, 0}, {0, 0}, {-4, 4}, {4, INT_MIN}};
    for (const auto& [w, h] : sizes) {
        auto s = blank();
        s->drawRotated(pic, 100, 100, w, h, 0.5, 0.5, 32);
        EXPECT_EQ(contents(*s), contents(*blank())) << w << "x" << h;
    }
    auto s = blank();
    s->drawRotated(Picture{}, 100, 100, 4, 4, 0.5, 0.5, 0);
    s->draw(Picture{}, 100, 100);
    EXPECT_EQ(contents(*s), contents(*blank()));
}

// The place of the picture's top left corner, where the turned draws take the place of its centre.
struct PlainCase {
    int x, y;
};

class PlainDraw : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainDraw, CopiesWithKeySkippedAndClips) {
    const PlainCase c = GetParam();
    const Picture pic = numbered(5, 3, true);
    auto s = blank();
    s->draw(pic, c.x, c.y);
    std::vector<Pixel> want(BackSurface::width * BackSurface::height, background);
    for (int j = 0; j < pic.height; ++j) {
        for (int i = 0; i < pic.width; ++i) {
            // Widened before adding, since INT_MAX + 1 would overflow an int.
            const long long dx = static_cast<long long>(c.x) + i;
            const long long dy = static_cast<long long>(c.y) + j;
            if (dx < 0 || dy < 0 || dx >= BackSurface::width || dy >= BackSurface::height) continue;
            const Pixel p = pic.pixels[static_cast<std::size_t>(j * pic.width + i)];
            if (p != pic.key) want[static_cast<std::size_t>(dy * BackSurface::width + dx)] = p;
        }
    }
    EXPECT_EQ(contents(*s), want);
}

// A 5 x 3 picture at x = -2 shows its last three columns; at -5 its last column falls on -1, just
// off the surface, and 640 is the first place off the right edge. With y = INT_MAX - 1 the third
// row would overflow an int.
INSTANTIATE_TEST_SUITE_P(Positions, PlainDraw,
                         ::testing::Values(PlainCase{10, 10}, PlainCase{-2, 10}, PlainCase{637, 10},
                                           PlainCase{10, -1}, PlainCase{10, 478}, PlainCase{-5, 10},
                                           PlainCase{640, 10}, PlainCase{10, 480},
                                           PlainCase{10, -3}, PlainCase{INT_MAX, 0},
                                           PlainCase{INT_MIN, INT_MIN}, PlainCase{0, INT_MAX - 1}));

TEST(PlainDraw, OpaquePictureDrawsItsKeyColour) {
    const Picture pic = numbered(5, 3, false);
    auto s = blank();
    s->draw(pic, 0, 0);
    EXPECT_EQ(s->at(0, 0), keyColour);
}

TEST(PlainDraw, PictureWithShortPixelBufferIsSkipped) {
    Picture bad = numbered(5, 3, false);
    // The width and height still call for 15 pixels but only 4 are there, so drawing by size alone
    // would read past the end of the buffer.
    bad.pixels.resize(4);
    auto s = blank();
    s->draw(bad, 0, 0);
    s->drawRotated(bad, 10, 10, 5, 3, 0.5, 0.5, 0);
    EXPECT_EQ(contents(*s), contents(*blank()));
}

}  // namespace
}  // namespace varnok
