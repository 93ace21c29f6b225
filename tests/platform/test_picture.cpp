/*
 * Builds small BMP files byte by byte in memory and passes them to decodeBmp, so the expected
 * pixels follow from the input. makeBmp lays out headers, colour table and rows through put16 and
 * put32, and rgb24 packs colours for its 24-bit input. Good pictures are compared pixel by pixel
 * or drawn on a BackSurface to see what the key leaves out; damaged ones must throw and leave the
 * caller's Picture as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "StartErrorCheck.h"
#include "platform/Pictures.h"
#include "view/BackSurface.h"

namespace varnok {
namespace {

// BMP numbers are little-endian, so the low byte goes first; put32 writes 40 as 40, 0, 0, 0.
void put16(std::vector<unsigned char>& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A Windows BMP (bottom row first, rows padded to 4 bytes) of w x h pixels at 4, 8 or 24 bits
// per pixel; for paletted depths `colours` is the colour table and `pixels` holds indices.
std::vector<unsigned char> makeBmp(int w, int h, int bits, const std::vector<Rgb>& colours,
                                   const std::vector<std::uint32_t>& pixels) {
    // Rounds the row up to whole 32-bit words: five pixels take 4, 8 and 16 bytes at 4, 8 and 24
    // bits, of which 3, 5 and 15 hold pixels.
    const int rowBytes = ((w * bits + 31) / 32) * 4;
    const int tableBytes = bits <= 8 ? static_cast<int>(colours.size()) * 4 : 0;
    const int offset = 14 + 40 + tableBytes;
    std::vector<unsigned char> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, static_cast<std::uint32_t>(offset + rowBytes * h));
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>(offset));
    // The info header starts at byte 14. The bad-data test overwrites the width at bytes 18 to 21
    // and the depth at 28 by position, so these fields must keep their places.
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(w));
    put32(b, static_cast<std::uint32_t>(h));
    put16(b, 1);
    put16(b, static_cast<std::uint32_t>(bits));
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>(rowBytes * h));
    put32(b, 2835);
    put32(b, 2835);
    // A count of 0 would mean a full table, 256 colours at 8 bits, so a shorter one has to state
    // its size.
    put32(b, bits <= 8 ? static_cast<std::uint32_t>(colours.size()) : 0);
    put32(b, 0);
    if (bits <= 8) {
        for (const Rgb& c : colours) {
            b.push_back(c.b);
            b.push_back(c.g);
            b.push_back(c.r);
            b.push_back(0);
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        // The zeros serve as padding, and the 4-bit case needs them because it ORs two pixels into
        // a byte, the even x in the high half.
        std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes), 0);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y * w + x)];
            if (bits == 24) {
                row[static_cast<std::size_t>(x * 3)] = static_cast<unsigned char>(p);
                row[static_cast<std::size_t>(x * 3 + 1)] = static_cast<unsigned char>(p >> 8);
                row[static_cast<std::size_t>(x * 3 + 2)] = static_cast<unsigned char>(p >> 16);
            } else if (bits == 8) {
                row[static_cast<std::size_t>(x)] = static_cast<unsigned char>(p);
            } else {
                row[static_cast<std::size_t>(x / 2)] |=
                    static_cast<unsigned char>(x % 2 == 0 ? p << 4 : p);
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// Blue sits in the low byte, so makeBmp, writing low byte first, stores blue, green, red as BMP
// wants.
std::uint32_t rgb24(Rgb c) {
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// The nine entries match the `% 9` in DecodeDepth and fit 4-bit indices; the opaque picture test
// needs its key at index 7.
const std::vector<Rgb> kColours = {{0, 0, 0},       {255, 0, 0},   {0, 255, 0},
                                   {0, 0, 255},     {6, 3, 5},     {252, 254, 252},
                                   {255, 255, 255}, {250, 252, 4}, {123, 45, 67}};

class DecodeDepth : public ::testing::TestWithParam<int> {};

// 5 x 3, so rows need padding at every depth, with every colour at a known place.
TEST_P(DecodeDepth, GivesTopRowFirstInRgb565) {
    const int bits = GetParam();
    const int w = 5, h = 3;
    std::vector<std::uint32_t> idx;
    // 7 and 9 share no factor, so the first nine pixels use every colour once. The rows read 0 7 5
    // 3 1, 8 6 4 2 0 and 7 5 3 1 8, so a picture left upside down fails.
    for (int i = 0; i < w * h; ++i) idx.push_back(static_cast<std::uint32_t>((i * 7) % 9));
    std::vector<std::uint32_t> data = idx;
    if (bits == 24)
        for (auto& p : data) p = rgb24(kColours[p]);
    const auto bmp = makeBmp(w, h, bits, kColours, data);
    Picture pic;
    ASSERT_NO_THROW(pic = decodeBmp(bmp.data(), bmp.size(), true, {255, 255, 255}));
    ASSERT_EQ(pic.width, w);
    ASSERT_EQ(pic.height, h);
    ASSERT_EQ(pic.pixels.size(), static_cast<std::size_t>(w * h));
    for (int i = 0; i < w * h; ++i)
        EXPECT_EQ(pic.pixels[static_cast<std::size_t>(i)],
                  rgb565(kColours[idx[static_cast<std::size_t>(i)]]))
            << "pixel " << i;
    EXPECT_TRUE(pic.transparent);
    EXPECT_EQ(pic.key, rgb565(255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(Bits, DecodeDepth, ::testing::Values(4, 8, 24));

// The key is compared after both are reduced to RGB565: a near-key ground vanishes too.
TEST(DecodeBmp, NearKeyColoursAgreeingInRgb565AreTransparent) {
    struct Case {
        Rgb key, near;
    } cases[] = {{{0, 0, 0}, {6, 3, 5}}, {{255, 255, 255}, {252, 254, 252}}};
    for (const Case& c : cases) {
        const auto bmp = makeBmp(2, 1, 24, {}, {rgb24(c.near), rgb24({200, 10, 10})});
        Picture pic;
        ASSERT_NO_THROW(pic = decodeBmp(bmp.data(), bmp.size(), true, c.key));
        BackSurface s;
        // This ground is neither a key nor a drawn colour, so a skipped pixel can be told from a
        // painted one.
        s.fill(0x0841);
        s.draw(pic, 0, 0);
        EXPECT_EQ(s.at(0, 0), 0x0841);
        EXPECT_EQ(s.at(1, 0), rgb565(200, 10, 10));
    }
}

TEST(DecodeBmp, OpaquePictureKeepsItsKeyColouredPixels) {
    const auto bmp = makeBmp(1, 1, 8, kColours, {7});
    Picture pic;
    ASSERT_NO_THROW(pic = decodeBmp(bmp.data(), bmp.size(), false, {250, 252, 4}));
    BackSurface s;
    s.draw(pic, 0, 0);
    EXPECT_EQ(s.at(0, 0), rgb565(250, 252, 4));
}

TEST(DecodeBmp, BadDataIsAnErrorAndLeavesThePictureAlone) {
    // 102 bytes: 54 of headers and four rows of 12. The cut at 60 therefore leaves just two
    // pixels.
    const auto good = makeBmp(4, 4, 24, {}, std::vector<std::uint32_t>(16, 0x102030));
    std::vector<std::vector<unsigned char>> bad;
    bad.push_back({});
    bad.push_back({'B', 'M'});
    bad.push_back(std::vector<unsigned char>(good.begin(), good.begin() + 30));  // header cut
    bad.push_back(std::vector<unsigned char>(good.begin(), good.begin() + 60));  // pixels cut
    bad.push_back(std::vector<unsigned char>(200, 0xAB));                        // not a BMP
    auto wrongDepth = good;
    wrongDepth[28] = 13;
    bad.push_back(wrongDepth);
    auto huge = good;
    // The width becomes 0x7FFFFFFF, for which a row size computed in 32 bits would overflow.
    huge[18] = huge[19] = huge[20] = 0xFF;
    huge[21] = 0x7F;
    bad.push_back(huge);
    auto negativeWidth = good;
    // Turns the width 4 into 0xFF000004, negative as a signed number.
    negativeWidth[21] = 0xFF;
    bad.push_back(negativeWidth);

    for (std::size_t i = 0; i < bad.size(); ++i) {
        Picture pic;
        // The throw comes before the assignment in the lambda, so this mark must survive.
        pic.width = 99;
        expectStartError(
            [&] {
                pic = decodeBmp(bad[i].empty() ? nullptr : bad[i].data(), bad[i].size(), true, {});
            },
            "case " + std::to_string(i));
        EXPECT_EQ(pic.width, 99) << "case " << i;
    }
}

}  // namespace
}  // namespace varnok
