#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "view/Frame.h"

namespace varnok {
namespace {

// Solid fake pictures of the real sizes, one colour each, none of them white or red.
constexpr Pixel titleColour = 0x0010;
constexpr Pixel bonus1Colour = 0x0400;
constexpr Pixel bonus2Colour = 0x0401;
constexpr Pixel fireColour = 0x0402;
constexpr Pixel tankColour[5] = {0, 0x1001, 0x1002, 0x1003, 0x1004};

Picture solid(int w, int h, Pixel c) {
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(static_cast<std::size_t>(w * h), c);
    p.transparent = true;
    p.key = 0xFFFF;
    return p;
}

PictureList fakes() {
    PictureList pictures;
    Picture title = solid(640, 100, titleColour);
    title.transparent = false;
    pictures.set(0, title);
    for (int i = 1; i <= 4; ++i) pictures.set(i, solid(22, 22, tankColour[i]));
    pictures.set(5, solid(32, 32, bonus1Colour));
    pictures.set(6, solid(32, 32, bonus2Colour));
    pictures.set(7, solid(6, 12, fireColour));
    return pictures;
}

// Everything parked far off the arena's middle, so each test places only what it looks at.
MatchState quiet() {
    MatchState match;
    match.weaponBonus.x = match.weaponBonus.y = match.repairBonus.x = match.repairBonus.y = -1000;
    for (auto& p : match.players) p.x = p.y = -1000;
    match.players[0].name = "Red";
    match.players[1].name = "Blue";
    match.players[0].life = match.players[1].life = 100;
    return match;
}

// Texts as solid blocks, 6 pixels a character and as high as their points, so that what
// covers what can be seen; every write is also kept, to be compared whole.
struct BlockText : TextOut {
    struct Written {
        int x, y;
        std::string text;
        Pixel colour;
        int points;
        bool operator==(const Written&) const = default;
    };
    std::vector<Written> writes;
    void write(Pixel* pixels, int width, int height, int x, int y, std::string_view latin1,
               Rgb colour, int points) override {
        writes.push_back({x, y, std::string(latin1), rgb565(colour), points});
        Coverage block{static_cast<int>(6 * latin1.size()), points, {}};
        block.alpha.assign(static_cast<std::size_t>(block.width) * block.height, 255);
        paintCoverage(pixels, width, height, x, y, block, colour);
    }
};

void PrintTo(const BlockText::Written& w, std::ostream* os) {
    *os << "'" << w.text << "' at " << w.x << "," << w.y << " colour " << w.colour << " "
        << w.points << "pt";
}

constexpr Pixel white = 0xFFFF;
constexpr Pixel red = 0xF800;

class Frame : public ::testing::Test {
  protected:
    void SetUp() override { back = std::make_unique<BackSurface>(); }
    void draw(const MatchState& match) {
        text.writes.clear();
        drawFrame(match, *back, pictures, text);
    }
    PictureList pictures = fakes();
    BlockText text;
    std::unique_ptr<BackSurface> back;
};

TEST_F(Frame, StartsFromBlackWithTheStatusBarOnTop) {
    back->fill(0x7777);
    draw(quiet());
    EXPECT_EQ(back->at(0, 0), titleColour);
    EXPECT_EQ(back->at(639, 99), titleColour);
    EXPECT_EQ(back->at(0, 100), 0);
    EXPECT_EQ(back->at(639, 479), 0);
}

TEST_F(Frame, LaterItemsCoverEarlierOnes) {
    MatchState match = quiet();
    match.weaponBonus.x = match.repairBonus.x = 300;
    match.weaponBonus.y = match.repairBonus.y = 300;
    match.players[0].x = match.players[1].x = 300;
    match.players[0].y = match.players[1].y = 300;
    match.shells[0] = {305, 300, 0};
    draw(match);
    EXPECT_EQ(back->at(295, 310), tankColour[3]);  // tank 2 over tank 1 over the bonuses
    EXPECT_EQ(back->at(305, 300), fireColour);     // the shell over both tanks
    EXPECT_EQ(back->at(285, 300), bonus2Colour);   // the repair bonus over the weapon bonus

    match.players[1].x = -1000;
    draw(match);
    EXPECT_EQ(back->at(295, 310), tankColour[1]);
}

TEST_F(Frame, TextsStayOnTopOfSprites) {
    MatchState match = quiet();
    match.players[0].x = 205;
    match.players[0].y = 66;
    match.players[0].life = 888;
    draw(match);
    int whites = 0, tank = 0;
    for (int y = 55; y < 75; ++y) {  // above the second life, at row 75
        for (int x = 194; x < 216; ++x) {
            whites += back->at(x, y) == white;
            tank += back->at(x, y) == tankColour[1];
        }
    }
    EXPECT_EQ(whites, 16 * 8);  // "888" from column 200 to the tank's right edge, 8 rows
    EXPECT_GT(tank, 100);
}

// Left column of a 22-wide tank drawn at a float position: rounded half to even, then 11 left.
TEST_F(Frame, TankPositionsRoundHalfToEven) {
    const std::pair<double, int> cases[] = {{30.5, 30}, {31.5, 32}, {30.49, 30}, {30.51, 31}};
    for (const auto& [x, centre] : cases) {
        MatchState match = quiet();
        match.players[0].x = x;
        match.players[0].y = 300.5;  // rounds to 300: rows 289..310
        draw(match);
        EXPECT_EQ(back->at(centre - 11, 300), tankColour[1]) << x;
        EXPECT_EQ(back->at(centre - 12, 300), 0) << x;
        EXPECT_EQ(back->at(centre + 10, 300), tankColour[1]) << x;
        EXPECT_EQ(back->at(centre + 11, 300), 0) << x;
        EXPECT_EQ(back->at(centre, 289), tankColour[1]) << x;
        EXPECT_EQ(back->at(centre, 288), 0) << x;
    }
}

// From a join until its machine's first message, the other tank is not drawn anywhere.
TEST_F(Frame, ATankNotShownYetIsNotDrawn) {
    for (bool shown : {true, false}) {
        MatchState match = quiet();
        match.players[1].x = 300;
        match.players[1].y = 300;
        match.players[1].shown = shown;
        draw(match);
        EXPECT_EQ(back->at(300, 300), shown ? tankColour[3] : Pixel{0}) << shown;
    }
}

TEST_F(Frame, ShellDrawnOnlyWhenInFlight) {
    const struct {
        double x;
        int columns;  // shell columns visible from 0
    } cases[] = {{0.0, 0}, {-5.0, 0}, {0.4, 3}, {1.0, 4}, {-0.0, 0}};
    for (const auto& c : cases) {
        MatchState match = quiet();
        match.shells[1] = {c.x, 300, 0};
        draw(match);
        int seen = 0;
        for (int x = 0; x < 10; ++x) seen += back->at(x, 300) == fireColour;
        EXPECT_EQ(seen, c.columns) << c.x;
        if (c.columns > 0) {
            EXPECT_EQ(back->at(0, 294), fireColour) << c.x;  // 12 high, centred on row 300
            EXPECT_EQ(back->at(0, 293), 0) << c.x;
            EXPECT_EQ(back->at(0, 305), fireColour) << c.x;
            EXPECT_EQ(back->at(0, 306), 0) << c.x;
        }
    }
}

TEST_F(Frame, ShellTurnsWithItsHeading) {
    MatchState match = quiet();
    match.shells[0] = {300, 300, 64};  // flying right: 12 wide, 6 high
    draw(match);
    EXPECT_EQ(back->at(294, 300), fireColour);
    EXPECT_EQ(back->at(305, 300), fireColour);
    EXPECT_EQ(back->at(300, 296), 0);
    EXPECT_EQ(back->at(300, 297), fireColour);
}

TEST_F(Frame, TankPictureFollowsPower) {
    const struct {
        std::int32_t hasWeaponBonus;
        Pixel red, blue;  // expected colours at the tanks' centres
    } cases[] = {{0, tankColour[1], tankColour[3]},
                 {1, tankColour[2], tankColour[4]},
                 {2, 0, 0},
                 {-1, 0, 0},
                 {INT32_MAX, 0, 0},
                 {INT32_MIN, 0, 0}};
    for (const auto& c : cases) {
        MatchState match = quiet();
        match.players[0].x = 200;
        match.players[1].x = 400;
        match.players[0].y = match.players[1].y = 300;
        match.players[0].hasWeaponBonus = match.players[1].hasWeaponBonus = c.hasWeaponBonus;
        draw(match);
        EXPECT_EQ(back->at(200, 300), c.red) << c.hasWeaponBonus;
        EXPECT_EQ(back->at(400, 300), c.blue) << c.hasWeaponBonus;
    }
}

TEST_F(Frame, RepairBonusCentredAndNeverTurned) {
    Picture half = solid(32, 32, bonus2Colour);
    for (std::size_t i = 0; i < 16 * 32; ++i) half.pixels[i] = 0x0333;  // top half marked
    pictures.set(6, half);
    pictures.set(5, half);
    MatchState match = quiet();
    match.repairBonus.x = 200;
    match.repairBonus.y = 300;
    match.weaponBonus.x = 400;
    match.weaponBonus.y = 300;
    match.spin = 64;
    draw(match);
    EXPECT_EQ(back->at(184, 284), 0x0333);
    EXPECT_EQ(back->at(215, 315), bonus2Colour);
    EXPECT_EQ(back->at(183, 284), 0);
    // The weapon bonus turns by spin: its top half now points right.
    EXPECT_EQ(back->at(410, 300), 0x0333);
    EXPECT_EQ(back->at(390, 300), bonus2Colour);
}

TEST_F(Frame, BonusesAtTheIntLimitsAreClipped) {
    MatchState match = quiet();
    for (std::int32_t v : {INT32_MIN, INT32_MAX}) {
        match.weaponBonus.x = match.weaponBonus.y = match.repairBonus.x = match.repairBonus.y = v;
        draw(match);
        EXPECT_EQ(back->at(320, 300), 0);
    }
}

// Lives and scores in white at 8 points, names in red at 12, each written whole at its place
// and in this order; the glyphs themselves are the text canvas's.
TEST_F(Frame, NumbersWhiteAndNamesRedInTheirPlaces) {
    MatchState match = quiet();
    match.players[0].life = -1050;
    match.players[1].life = 7;
    match.players[0].score = 12;
    match.players[1].score = INT32_MAX;
    match.players[0].name = std::string(20, 'W');
    draw(match);
    const std::vector<BlockText::Written> want = {
        {200, 60, "-1050", white, 8},
        {200, 75, "7", white, 8},
        {115, 60, "12", white, 8},
        {115, 75, "2147483647", white, 8},
        {476, 11, std::string(20, 'W'), red, 12},
        {569, 11, "Blue", red, 12},
    };
    EXPECT_EQ(text.writes, want);
}

TEST_F(Frame, EmptyPictureListDrawsOnlyTexts) {
    back->fill(0x7777);
    PictureList none;
    drawFrame(quiet(), *back, none, text);
    EXPECT_EQ(back->at(0, 0), 0);
    EXPECT_EQ(back->at(320, 300), 0);
}

}  // namespace
}  // namespace varnok
