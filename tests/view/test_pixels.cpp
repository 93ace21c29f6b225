// The RGB565 pixel format: conversion from decoded 32-bit rows, blending glyph coverage, and
// painting a text's coverage into a picture; no SDL involved.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "view/PictureList.h"
#include "view/Pixels.h"
#include "view/TextOut.h"

namespace varnok {
namespace {

// The low bits are dropped, not rounded: 7 in red gives 7 >> 3 = 0, while 8 gives 1. So 0x080408
// has 1 in each channel, which is 0x0800 + 0x0020 + 0x0001 = 0x0821.
TEST(Rgb565, KeepsTheTopBitsOfEachChannel) {
    const struct {
        std::uint32_t xrgb;
        Pixel want;
    } cases[] = {
        {0x00000000, 0x0000}, {0x00FFFFFF, 0xFFFF},
        {0xFFFFFFFF, 0xFFFF},  // top byte ignored
        {0x00FF0000, 0xF800}, {0x0000FF00, 0x07E0},
        {0x000000FF, 0x001F}, {0x00070307, 0x0000},  // below each channel's first kept bit
        {0x00080408, 0x0821}, {0x00FAFC04, rgb565(250, 252, 4)},
    };
    for (const auto& c : cases) EXPECT_EQ(fromXrgb(c.xrgb), c.want) << std::hex << c.xrgb;
}

// Rows carry padding past their last pixel: only `width` pixels of each are read.
TEST(PictureFromXrgb, ReadsEachRowAtItsPitch) {
    // A row's pixels take 3 * 4 = 12 bytes and the other 8 stay 0xAB. A reader that stepped by
    // width instead of pitch would take padding for the second row's pixels, and the comparison
    // would fail.
    const int width = 3, height = 2, pitch = 20;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(pitch) * height, 0xAB);
    const std::uint32_t pixels[2][3] = {{0x00FF0000, 0x0000FF00, 0x000000FF},
                                        {0x00FFFFFF, 0x00000000, 0x00FAFC04}};
    for (int y = 0; y < height; ++y)
        std::memcpy(&bytes[static_cast<std::size_t>(y) * pitch], pixels[y], sizeof pixels[y]);
    const Picture pic = pictureFromXrgb(bytes.data(), width, height, pitch, true, {250, 252, 4});
    ASSERT_TRUE(pic.loaded());
    EXPECT_EQ(pic.width, width);
    EXPECT_EQ(pic.height, height);
    EXPECT_TRUE(pic.transparent);
    EXPECT_EQ(pic.key, rgb565(250, 252, 4));
    const std::vector<Pixel> want = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, pic.key};
    EXPECT_EQ(pic.pixels, want);
}

// A row of 2 pixels needs 2 * 4 = 8 bytes, so pitch 8 is just enough and 7 is one short. Each case
// has a single wrong argument, which must be enough on its own to give an empty picture. A
// negative pitch is refused too, not read as rows stored from the bottom up.
TEST(PictureFromXrgb, NothingForRowsThatCannotHoldThePicture) {
    const std::vector<unsigned char> bytes(64, 0);
    const struct {
        const unsigned char* rows;
        int width, height, pitch;
    } cases[] = {{nullptr, 2, 2, 8},       {bytes.data(), 0, 2, 8}, {bytes.data(), 2, 0, 8},
                 {bytes.data(), -1, 2, 8}, {bytes.data(), 2, 2, 7}, {bytes.data(), 2, 2, -8}};
    for (const auto& c : cases) {
        const Picture pic = pictureFromXrgb(c.rows, c.width, c.height, c.pitch, false, {});
        EXPECT_FALSE(pic.loaded()) << c.width << "x" << c.height << " pitch " << c.pitch;
        EXPECT_TRUE(pic.pixels.empty());
    }
}

// Coverage 0 and 255 must give exactly the ground and exactly the colour. Between them each
// channel is rounded to nearest at its own width: for white on black at 128, green is 63 * 128 /
// 255 = 31.6, so 32. For black on white the ground keeps 127 parts: 31 * 127 / 255 = 15.4, so 15.
TEST(Blend, MixesEachChannelByCoverage) {
    const Rgb white{255, 255, 255};
    const struct {
        Pixel under;
        Rgb colour;
        std::uint8_t alpha;
        Pixel want;
    } cases[] = {
        {0x1234, white, 0, 0x1234},
        {0x1234, white, 255, 0xFFFF},
        {0x0000, white, 128, (16 << 11) | (32 << 5) | 16},  // 31 * 128 / 255 = 15.6: rounds up
        {0xFFFF, {0, 0, 0}, 128, (15 << 11) | (31 << 5) | 15},
        {0x0000, {255, 0, 0}, 51, 6 << 11},  // 31 * 51 / 255 = 6.2
    };
    for (const auto& c : cases)
        EXPECT_EQ(blend(c.under, c.colour, c.alpha), c.want) << int{c.alpha} << " " << c.under;
}

// Gives each test a fresh 8 x 6 picture of one grey. The counts work because the colours used here
// change that grey at both 255 and 128, so painted() sees the solid and the half-covered column
// but not the clear one.
class PaintCoverage : public ::testing::Test {
  protected:
    static constexpr int width = 8, height = 6;
    static constexpr Pixel ground = 0x4208;
    std::vector<Pixel> pixels = std::vector<Pixel>(width * height, ground);
    // A 3 x 2 coverage: a solid column, a half-covered one and a clear one.
    Coverage glyph{3, 2, {255, 128, 0, 255, 128, 0}};
    // Unchecked: x must be 0..7 and y 0..5.
    Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    int painted() const {
        int n = 0;
        for (Pixel p : pixels) n += p != ground;
        return n;
    }
};

TEST_F(PaintCoverage, SolidTakesTheColourPartBlendsClearLeavesTheGround) {
    const Rgb red{255, 0, 0};
    paintCoverage(pixels.data(), width, height, 2, 1, glyph, red);
    for (int y : {1, 2}) {
        EXPECT_EQ(at(2, y), rgb565(red));
        EXPECT_EQ(at(3, y), blend(ground, red, 128));
        EXPECT_EQ(at(4, y), ground);
    }
    // Two visible columns of two rows, and nothing outside them.
    EXPECT_EQ(painted(), 4);
}

// At x = -1 the solid column is cut and the half-covered one leaves 2 pixels; at -2 only the clear
// column is inside, so 0. At (7, 5) just the top solid pixel fits. The INT_MAX places catch
// clipping that adds the glyph's size to the position, which would overflow.
TEST_F(PaintCoverage, ClippedAtEveryEdge) {
    const struct {
        int x, y, painted;
    } cases[] = {{-1, 0, 2},      {-2, 0, 0},           {7, 5, 1},       {6, 4, 4},
                 {0, -1, 2},      {INT_MAX, 0, 0},      {0, INT_MAX, 0}, {INT_MIN, 0, 0},
                 {0, INT_MIN, 0}, {INT_MAX, INT_MAX, 0}};
    for (const auto& c : cases) {
        // painted() looks at the whole picture, so the last case's pixels must go first.
        std::fill(pixels.begin(), pixels.end(), ground);
        paintCoverage(pixels.data(), width, height, c.x, c.y, glyph, {255, 255, 255});
        EXPECT_EQ(painted(), c.painted) << c.x << "," << c.y;
    }
    // A count of 2 would also fit the wrong column being kept, so the colour is checked as well.
    std::fill(pixels.begin(), pixels.end(), ground);
    paintCoverage(pixels.data(), width, height, -1, 0, glyph, {255, 255, 255});
    EXPECT_EQ(at(0, 0), blend(ground, {255, 255, 255}, 128));  // the column left of 0 is cut
}

// The second coverage claims 3 * 2 = 6 values but holds 2; painting it would read past its end.
// The ground needs no refill, as it must stay untouched from case to case.
TEST_F(PaintCoverage, NothingForAnEmptyOrShortCoverage) {
    for (const Coverage& c : {Coverage{}, Coverage{3, 2, {255, 255}}, Coverage{0, 2, {255}}}) {
        paintCoverage(pixels.data(), width, height, 0, 0, c, {255, 255, 255});
        EXPECT_EQ(painted(), 0) << c.width << "x" << c.height;
    }
}

// Rendered glyphs come as ARGB rows with padding: the coverage is each pixel's alpha byte,
// whatever its colour.
TEST(CoverageFromArgb, TakesTheAlphaOfEachPixelAtItsPitch) {
    // Each row has 8 bytes of pixels and 4 of padding. The padding is 0xFF, so reading it as alpha
    // would show up as full coverage.
    const int width = 2, height = 2, pitch = 12;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(pitch) * height, 0xFF);
    const std::uint32_t pixels[2][2] = {{0x00FFFFFF, 0xFF000000}, {0x80123456, 0x01FFFFFF}};
    for (int y = 0; y < height; ++y)
        std::memcpy(&bytes[static_cast<std::size_t>(y) * pitch], pixels[y], sizeof pixels[y]);
    const Coverage cov = coverageFromArgb(bytes.data(), width, height, pitch);
    EXPECT_EQ(cov.width, width);
    EXPECT_EQ(cov.height, height);
    EXPECT_EQ(cov.alpha, (std::vector<std::uint8_t>{0, 255, 128, 1}));
    // Four pixels need 16 bytes a row, more than the 12 given.
    EXPECT_TRUE(coverageFromArgb(bytes.data(), 4, 2, pitch).alpha.empty());  // pitch too short
    EXPECT_TRUE(coverageFromArgb(nullptr, 2, 2, pitch).alpha.empty());
}

// Setting index 2 alone leaves 0 and 1 as gaps, which must read as empty just like indexes outside
// the list.
TEST(PictureList, BadIndexGivesAnEmptyPicture) {
    PictureList pictures;
    Picture p;
    p.width = p.height = 1;
    p.pixels = {7};
    pictures.set(2, p);
    for (int i : {-1, 0, 1, 3, 1000, INT32_MIN, INT32_MAX}) EXPECT_FALSE(pictures[i].loaded()) << i;
    EXPECT_TRUE(pictures[2].loaded());
}

}  // namespace
}  // namespace varnok
