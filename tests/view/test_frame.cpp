#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "view/Frame.h"

namespace varnok {
namespace {

// Solid fake pictures of the real sizes, one colour each, none of them white or red.
constexpr Pixel titleColour = 0x0010;
constexpr Pixel bonus1Colour = 0x0400;
constexpr Pixel bonus2Colour = 0x0401;
constexpr Pixel fireColour = 0x0402;
constexpr Pixel tankColour[5] = {0, 0x1001, 0x1002, 0x1003, 0x1004};

// Antialiased glyphs rarely cover a pixel fully at 8 points: judge the hue, not exact colours.
bool whitish(Pixel p) {
    return (p >> 11) >= 16 && ((p >> 5) & 63) >= 32 && (p & 31) >= 16;
}
bool reddish(Pixel p) {
    return (p >> 11) >= 16 && ((p >> 5) & 63) < 16 && (p & 31) < 8;
}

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
    MatchState st;
    st.weaponBonus.x = st.weaponBonus.y = st.repairBonus.x = st.repairBonus.y = -1000;
    for (auto& p : st.players) p.x = p.y = -1000;
    st.players[0].name = "Red";
    st.players[1].name = "Blue";
    st.players[0].life = st.players[1].life = 100;
    return st;
}

class Frame : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(text.init(error)) << error;
        back = std::make_unique<BackSurface>();
    }
    void draw(const MatchState& st) { drawFrame(st, *back, pictures, text); }
    PictureList pictures = fakes();
    TextCanvas text;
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
    MatchState st = quiet();
    st.weaponBonus.x = st.repairBonus.x = 300;
    st.weaponBonus.y = st.repairBonus.y = 300;
    st.players[0].x = st.players[1].x = 300;
    st.players[0].y = st.players[1].y = 300;
    st.shells[0] = {305, 300, 0};
    draw(st);
    EXPECT_EQ(back->at(295, 310), tankColour[3]);  // tank 2 over tank 1 over the bonuses
    EXPECT_EQ(back->at(305, 300), fireColour);     // the shell over both tanks
    EXPECT_EQ(back->at(285, 300), bonus2Colour);   // the repair bonus over the weapon bonus

    st.players[1].x = -1000;
    draw(st);
    EXPECT_EQ(back->at(295, 310), tankColour[1]);
}

TEST_F(Frame, TextsStayOnTopOfSprites) {
    MatchState st = quiet();
    st.players[0].x = 205;
    st.players[0].y = 66;
    st.players[0].life = 888;
    draw(st);
    int white = 0, tank = 0;
    for (int y = 55; y < 77; ++y) {
        for (int x = 194; x < 216; ++x) {
            white += whitish(back->at(x, y));
            tank += back->at(x, y) == tankColour[1];
        }
    }
    EXPECT_GT(white, 5);
    EXPECT_GT(tank, 100);
}

// Left column of a 22-wide tank drawn at a float position: rounded half to even, then 11 left.
TEST_F(Frame, TankPositionsRoundHalfToEven) {
    const std::pair<double, int> cases[] = {{30.5, 30}, {31.5, 32}, {30.49, 30}, {30.51, 31}};
    for (const auto& [x, centre] : cases) {
        MatchState st = quiet();
        st.players[0].x = x;
        st.players[0].y = 300.5;  // rounds to 300: rows 289..310
        draw(st);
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
        MatchState st = quiet();
        st.players[1].x = 300;
        st.players[1].y = 300;
        st.players[1].shown = shown;
        draw(st);
        EXPECT_EQ(back->at(300, 300), shown ? tankColour[3] : Pixel{0}) << shown;
    }
}

TEST_F(Frame, ShellDrawnOnlyWhenInFlight) {
    const struct {
        double x;
        int columns;  // shell columns visible from 0
    } cases[] = {{0.0, 0}, {-5.0, 0}, {0.4, 3}, {1.0, 4}, {-0.0, 0}};
    for (const auto& c : cases) {
        MatchState st = quiet();
        st.shells[1] = {c.x, 300, 0};
        draw(st);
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
    MatchState st = quiet();
    st.shells[0] = {300, 300, 64};  // flying right: 12 wide, 6 high
    draw(st);
    EXPECT_EQ(back->at(294, 300), fireColour);
    EXPECT_EQ(back->at(305, 300), fireColour);
    EXPECT_EQ(back->at(300, 296), 0);
    EXPECT_EQ(back->at(300, 297), fireColour);
}

TEST_F(Frame, TankPictureFollowsPower) {
    const struct {
        std::int32_t power;
        Pixel red, blue;  // expected colours at the tanks' centres
    } cases[] = {{0, tankColour[1], tankColour[3]},
                 {1, tankColour[2], tankColour[4]},
                 {2, 0, 0},
                 {-1, 0, 0},
                 {INT32_MAX, 0, 0},
                 {INT32_MIN, 0, 0}};
    for (const auto& c : cases) {
        MatchState st = quiet();
        st.players[0].x = 200;
        st.players[1].x = 400;
        st.players[0].y = st.players[1].y = 300;
        st.players[0].power = st.players[1].power = c.power;
        draw(st);
        EXPECT_EQ(back->at(200, 300), c.red) << c.power;
        EXPECT_EQ(back->at(400, 300), c.blue) << c.power;
    }
}

TEST_F(Frame, RepairBonusCentredAndNeverTurned) {
    Picture half = solid(32, 32, bonus2Colour);
    for (std::size_t i = 0; i < 16 * 32; ++i) half.pixels[i] = 0x0333;  // top half marked
    pictures.set(6, half);
    pictures.set(5, half);
    MatchState st = quiet();
    st.repairBonus.x = 200;
    st.repairBonus.y = 300;
    st.weaponBonus.x = 400;
    st.weaponBonus.y = 300;
    st.spin = 64;
    draw(st);
    EXPECT_EQ(back->at(184, 284), 0x0333);
    EXPECT_EQ(back->at(215, 315), bonus2Colour);
    EXPECT_EQ(back->at(183, 284), 0);
    // The weapon bonus turns by spin: its top half now points right.
    EXPECT_EQ(back->at(410, 300), 0x0333);
    EXPECT_EQ(back->at(390, 300), bonus2Colour);
}

TEST_F(Frame, BonusesAtTheIntLimitsAreClipped) {
    MatchState st = quiet();
    for (std::int32_t v : {INT32_MIN, INT32_MAX}) {
        st.weaponBonus.x = st.weaponBonus.y = st.repairBonus.x = st.repairBonus.y = v;
        draw(st);
        EXPECT_EQ(back->at(320, 300), 0);
    }
}

TEST_F(Frame, NumbersWhiteAndNamesRedInTheirPlaces) {
    MatchState st = quiet();
    st.players[0].life = -1050;
    st.players[0].name = std::string(20, 'W');
    draw(st);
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
    // Nothing white or red outside the six places.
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

TEST_F(Frame, EmptyPictureListDrawsOnlyTexts) {
    back->fill(0x7777);
    PictureList none;
    drawFrame(quiet(), *back, none, text);
    EXPECT_EQ(back->at(0, 0), 0);
    EXPECT_EQ(back->at(320, 300), 0);
}

}  // namespace
}  // namespace varnok
