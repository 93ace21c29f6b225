/*
 * Draws strings with TextCanvas into an in-memory BackSurface and judges the pixels by their
 * extent, exact colours and equality between drawings. The fixture initialises the canvas; its
 * tests then draw through `written`, which resets the surface to one known colour before each
 * write. `inkOf` counts whatever differs from that colour, so it describes the latest drawing
 * alone. The last test needs a canvas whose init has not run and therefore builds its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/TextCanvas.h"
#include "view/BackSurface.h"

namespace varnok {
namespace {

constexpr Pixel ground = 0x4208;  // a dark grey, so glyphs show against it

// The start values are inverted so that the first pixel found replaces all four bounds. With no
// ink they remain, and width and height come out negative, so check `count` first.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    int count = 0;
    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
};

Ink inkOf(const BackSurface& s) {
    Ink ink;
    for (int y = 0; y < BackSurface::height; ++y) {
        for (int x = 0; x < BackSurface::width; ++x) {
            if (s.at(x, y) == ground) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            ++ink.count;
        }
    }
    return ink;
}

class Text : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_THROW(text.init());
        surface = std::make_unique<BackSurface>();
        surface->fill(ground);
    }
    // Returns a copy of the whole surface, so a result can be compared after later calls;
    // `surface` itself keeps the latest drawing for `inkOf`.
    std::vector<Pixel> written(int x, int y, const std::string& s, Rgb c, int points) {
        surface->fill(ground);
        text.write(surface->data(), BackSurface::width, BackSurface::height, x, y, s, c, points);
        return {surface->data(), surface->data() + BackSurface::width * BackSurface::height};
    }
    TextCanvas text;
    std::unique_ptr<BackSurface> surface;
};

// At 96 dots per inch 8 points are 11 pixels and 12 points 16: capital top to descender
// bottom of "Hg" spans most of that em.
TEST_F(Text, GlyphsHaveThePointSizeAtNinetySixDpi) {
    // The two height ranges do not overlap, so drawing one size in place of the other fails.
    struct Case {
        int points, minHeight, maxHeight;
    } cases[] = {{8, 9, 12}, {12, 13, 17}};
    for (const Case& c : cases) {
        written(100, 100, "Hg", {255, 255, 255}, c.points);
        const Ink ink = inkOf(*surface);
        EXPECT_GE(ink.height(), c.minHeight) << c.points;
        EXPECT_LE(ink.height(), c.maxHeight) << c.points;
        // The text's top-left corner is the cell's: ink starts just right of and below it.
        EXPECT_GE(ink.left, 100);
        EXPECT_LE(ink.left, 102);
        EXPECT_GE(ink.top, 100);
        EXPECT_LE(ink.top, 100 + c.points / 2);
    }
}

TEST_F(Text, FullyCoveredPixelsTakeTheColour) {
    const Rgb colours[] = {{255, 255, 255}, {255, 0, 0}};
    for (const Rgb& c : colours) {
        written(50, 50, "MW", c, 12);
        int exact = 0;
        // Edge pixels blended with the ground do not equal the colour and are not counted.
        for (int y = 50; y < 80; ++y)
            for (int x = 50; x < 90; ++x) exact += surface->at(x, y) == rgb565(c);
        EXPECT_GT(exact, 10);
    }
}

// Clear brush: between two glyphs, the ground stays as it was.
TEST_F(Text, OnlyTheGlyphsArePainted) {
    written(200, 200, "l      l", {255, 255, 255}, 12);
    const Ink ink = inkOf(*surface);
    // Keeps the loop below from passing over nothing: at width 21 it still checks 10 columns,
    // after leaving 5 at each side for the letters themselves.
    ASSERT_GT(ink.width(), 20);
    int changed = 0;
    for (int y = 195; y < 230; ++y)
        for (int x = ink.left + 5; x < ink.right - 5; ++x) changed += surface->at(x, y) != ground;
    EXPECT_EQ(changed, 0);
}

TEST_F(Text, CachedAndEvictedStringsDrawTheSame) {
    const auto first = written(10, 10, "-1050", {255, 255, 255}, 8);
    EXPECT_GT(inkOf(*surface).count, 10);
    // Odd numbers are drawn at 8 points and even ones at 12, all between two drawings of "-1050"
    // that must match pixel for pixel.
    for (int i = 0; i < 500; ++i)
        written(10, 10, std::to_string(i), {255, 255, 255}, i % 2 ? 8 : 12);
    EXPECT_EQ(written(10, 10, "-1050", {255, 255, 255}, 8), first);
    // Same text, other size or colour: not mixed up by the cache.
    EXPECT_NE(written(10, 10, "-1050", {255, 255, 255}, 12), first);
    EXPECT_NE(written(10, 10, "-1050", {255, 0, 0}, 8), first);
}

TEST_F(Text, NothingForEmptyTextOrUnknownSize) {
    const auto none = written(0, 0, "", {255, 255, 255}, 8);
    EXPECT_EQ(inkOf(*surface).count, 0);
    written(0, 0, "abc", {255, 255, 255}, 10);
    EXPECT_EQ(inkOf(*surface).count, 0);
    (void)none;
}

TEST_F(Text, EmbeddedNulEndsTheText) {
    const auto plain = written(30, 30, "12", {255, 255, 255}, 8);
    // The explicit length 6 keeps the NUL and "xyz" inside the string.
    EXPECT_EQ(written(30, 30, std::string("12\0xyz", 6), {255, 255, 255}, 8), plain);
}

// Latin-1 bytes above 127 are characters of their own, not broken UTF-8.
TEST_F(Text, HighLatin1BytesAreDrawn) {
    written(30, 30, "\xC4\xD6\xDC\xE9", {255, 255, 255}, 12);
    EXPECT_GT(inkOf(*surface).width(), 25);
}

TEST_F(Text, ClippedAtEveryEdge) {
    const std::string longName(20, 'W');
    // The extreme coordinates would overflow an int if the text's width were simply added to x.
    const std::pair<int, int> places[] = {{569, 11},  {-30, 100},     {300, -8},
                                          {630, 470}, {INT32_MAX, 0}, {INT32_MIN, INT32_MIN},
                                          {0, 475}};
    for (const auto& [x, y] : places) {
        written(x, y, longName, {255, 0, 0}, 12);
        const Ink ink = inkOf(*surface);
        // Without ink the start values would be compared: at x = INT32_MAX, `left` is still 1 <<
        // 30 and would fail.
        if (ink.count == 0) continue;
        // Text cut at the right edge must not wrap round: from x = 569, ink at column 0 would fail
        // here.
        EXPECT_GE(ink.left, std::max(x, 0));
        EXPECT_GE(ink.top, std::max(y, 0));
    }
    written(569, 11, longName, {255, 0, 0}, 12);
    EXPECT_EQ(inkOf(*surface).right, BackSurface::width - 1);  // runs off the right edge
}

TEST(TextCanvas, WriteBeforeInitDrawsNothing) {
    TextCanvas text;
    auto s = std::make_unique<BackSurface>();
    s->fill(ground);
    text.write(s->data(), BackSurface::width, BackSurface::height, 10, 10, "100", {255, 255, 255},
               8);
    EXPECT_EQ(inkOf(*s).count, 0);
}

}  // namespace
}  // namespace varnok
