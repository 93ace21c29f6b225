/*
 * Checks the embedded pictures against a table of expected sizes, depths, key colours and extents.
 * The table feeds two parameterized suites: Picture takes every row, Sprite leaves out the first.
 * Both decode through load(), which uses the independent reader. Two plain tests at the end cover
 * indices outside the lists and pictures that repeat each other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "Readers.h"
#include "assets/Assets.h"

namespace varnok::assets::testing {
namespace {

struct Box {
    int left, top, right, bottom;  // inclusive
};

struct PictureCase {
    int index;
    const char* name;
    int width, height, bitsPerPixel;
    std::size_t tableEntries;
    Rgb key;
    Box extent;  // the smallest box holding every shown pixel
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr Rgb white{255, 255, 255};

// The title must stay first, because the Sprite suite starts at the second row. Rows of 24 bits
// have no colour table, hence 0 entries.
const PictureCase pictureCases[] = {
    {pictureTitle, "title", 640, 100, 8, 256, {250, 252, 4}, {0, 0, 639, 99}},
    {pictureRedTank, "tr1", 22, 22, 24, 0, white, {3, 0, 18, 20}},
    {pictureRedTank2, "tr2", 22, 22, 24, 0, white, {1, 0, 20, 21}},
    {pictureBlueTank, "tb1", 22, 22, 24, 0, white, {3, 0, 18, 20}},
    {pictureBlueTank2, "tb2", 22, 22, 24, 0, white, {1, 0, 20, 21}},
    {pictureWeaponBonus, "bonus1", 32, 32, 4, 16, {240, 240, 242}, {1, 1, 30, 30}},
    {pictureRepairBonus, "bonus2", 32, 32, 4, 16, {252, 254, 252}, {1, 1, 30, 30}},
    {pictureShell, "fire", 6, 12, 4, 16, {0, 0, 0}, {1, 0, 4, 11}},
};

// EXPECT_TRUE does not stop the test, so after a failed parse the caller goes on with an empty
// Bmp.
Bmp load(int index) {
    const Blob blob = picture(index);
    std::string why;
    auto bmp = readBmp(blob.data, blob.size, &why);
    EXPECT_TRUE(bmp) << why;
    return bmp ? *bmp : Bmp{};
}

class Picture : public ::testing::TestWithParam<PictureCase> {};
// The transparent ones: every picture but the opaque status bar.
class Sprite : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Picture, IsAPlainBitmapOfItsSizeAndDepth) {
    const PictureCase& c = GetParam();
    const Blob blob = picture(c.index);
    ASSERT_NE(blob.data, nullptr);
    const Bmp bmp = load(c.index);
    EXPECT_EQ(bmp.fileSize, blob.size);
    EXPECT_EQ(bmp.infoSize, 40u);
    EXPECT_EQ(bmp.width, c.width);
    EXPECT_EQ(bmp.height, c.height) << "rows must be stored bottom-up";
    EXPECT_EQ(bmp.planes, 1);
    EXPECT_EQ(bmp.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(bmp.compression, 0u);
    EXPECT_EQ(bmp.palette.size(), c.tableEntries);
    const std::size_t stride = ((static_cast<std::size_t>(c.width) * c.bitsPerPixel + 31) / 32) * 4;
    EXPECT_EQ(bmp.dataOffset, 54 + 4 * c.tableEntries);
    // Header, table and rows must account for the whole file. For "fire" that is 54 + 4 * 16 = 118
    // bytes, then 12 rows of 4 bytes, 166 in all.
    EXPECT_EQ(blob.size, bmp.dataOffset + stride * static_cast<std::size_t>(c.height));
}

TEST_P(Sprite, ShownPixelsFillExactlyItsExtent) {
    const PictureCase& c = GetParam();
    const Bmp bmp = load(c.index);
    // at() does no range check, so an empty Bmp has to stop the test here.
    ASSERT_EQ(bmp.pixels.size(), static_cast<std::size_t>(c.width * c.height));
    // Starts inside out, so the first shown pixel sets all four sides. A picture made only of the
    // key keeps right and bottom at -1 and fails below.
    Box seen{c.width, c.height, -1, -1};
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (!(bmp.at(x, y) == c.key)) {
                seen.left = std::min(seen.left, x);
                seen.top = std::min(seen.top, y);
                seen.right = std::max(seen.right, x);
                seen.bottom = std::max(seen.bottom, y);
            }
    EXPECT_EQ(seen.left, c.extent.left);
    EXPECT_EQ(seen.top, c.extent.top);
    EXPECT_EQ(seen.right, c.extent.right);
    EXPECT_EQ(seen.bottom, c.extent.bottom);
}

TEST_P(Sprite, NoShownPixelPassesForTheKeyInSixteenBits) {
    const PictureCase& c = GetParam();
    const Bmp bmp = load(c.index);
    int holes = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const Rgb p = bmp.at(x, y);
            // Pixels equal to the key are meant to vanish; only near misses count. Against a white
            // key, (248, 255, 255) is one, since 248 and 255 share their top five bits.
            if (!(p == c.key) && sameIn565(p, c.key)) {
                ++holes;
                ADD_FAILURE() << c.name << " pixel (" << x << ", " << y << ") " << toString(p)
                              << " would vanish as the key " << toString(c.key);
            }
        }
    EXPECT_EQ(holes, 0);
}

TEST_P(Sprite, CornersAreTheKey) {
    const PictureCase& c = GetParam();
    const Bmp bmp = load(c.index);
    // Only the first pair spells out its type; the loop's element type is deduced from it and the
    // other braces convert to it.
    for (auto [x, y] :
         {std::pair{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width - 1, c.height - 1}})
        EXPECT_EQ(bmp.at(x, y), c.key) << c.name << " corner (" << x << ", " << y << ")";
}

// GoogleTest builds test names from this, so the names in the table must be unique and hold only
// letters, digits or underscores.
auto caseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Assets, Picture, ::testing::ValuesIn(pictureCases), caseName);
INSTANTIATE_TEST_SUITE_P(Assets, Sprite,
                         ::testing::ValuesIn(std::begin(pictureCases) + 1, std::end(pictureCases)),
                         caseName);

TEST(Pictures, IndicesOutsideTheListGiveEmptyBlobs) {
    // Covers one below the first index, the first one past the end, and one far outside.
    for (int i : {-1, int{pictureCount}, 100}) {
        EXPECT_EQ(picture(i).data, nullptr) << i;
        EXPECT_EQ(picture(i).size, 0u) << i;
    }
    for (int i : {-1, soundCount, 100}) {
        EXPECT_EQ(sound(i).data, nullptr) << i;
        EXPECT_EQ(sound(i).size, 0u) << i;
    }
}

TEST(Pictures, EveryEntryIsADifferentFile) {
    for (int i = 0; i < pictureCount; ++i)
        for (int j = i + 1; j < pictureCount; ++j) {
            const Blob a = picture(i), b = picture(j);
            // Sizes are compared first, so std::equal never reads past the end of a shorter b.
            EXPECT_FALSE(a.size == b.size && std::equal(a.data, a.data + a.size, b.data))
                << "pictures " << i << " and " << j << " are the same";
        }
}

}  // namespace
}  // namespace varnok::assets::testing
