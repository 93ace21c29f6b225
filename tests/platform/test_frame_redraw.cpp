// Drawing only what changed must give exactly the whole frame, in every frame of a match.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "control/Computer.h"
#include "control/Step.h"
#include "match/Step.h"
#include "match/UniformRandom.h"
#include "platform/Pictures.h"
#include "platform/TextCanvas.h"
#include "view/Assets.h"
#include "view/Frame.h"

namespace varnok {
namespace {

class QuietSound : public SoundOut {
  public:
    void play(int) override {}
};

struct Painters {
    PictureList pictures;
    TextCanvas text;
    std::unique_ptr<BackSurface> whole = std::make_unique<BackSurface>();
    std::unique_ptr<BackSurface> piecewise = std::make_unique<BackSurface>();
    std::unique_ptr<BackSurface> before = std::make_unique<BackSurface>();
    FrameRedraw redraw;

    void load() {
        loadPictures(pictures);
        text.init();
    }

    // Draws `match` both ways; false (with a failure) where they differ, or where a pixel
    // changed outside the boxes reported as changed.
    bool drawBoth(const MatchState& match, int frame) {
        *before = *piecewise;
        drawFrame(match, *whole, pictures, text);
        redraw.draw(match, *piecewise, pictures, text);
        const std::size_t bytes = BackSurface::width * sizeof(Pixel);
        for (int y = 0; y < BackSurface::height; ++y) {
            if (std::memcmp(whole->row(y), piecewise->row(y), bytes) != 0) {
                ADD_FAILURE() << "frame " << frame << " differs from the whole frame in row " << y;
                return false;
            }
            if (std::memcmp(before->row(y), piecewise->row(y), bytes) == 0) continue;
            for (int x = 0; x < BackSurface::width; ++x) {
                if (before->at(x, y) == piecewise->at(x, y) || reported(x, y)) continue;
                ADD_FAILURE() << "frame " << frame << " changed (" << x << ", " << y
                              << ") outside the boxes it reported";
                return false;
            }
        }
        return true;
    }
    bool reported(int x, int y) const {
        for (const Box& b : redraw.changed()) {
            if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
        }
        return false;
    }
    int changedPixels() const {
        int n = 0;
        for (const Box& b : redraw.changed()) n += (b.right - b.left) * (b.bottom - b.top);
        return n;
    }
};

class FrameRedrawMatch : public ::testing::TestWithParam<std::uint64_t> {};

// Two computer players fight for thousands of steps: tanks turn, drive, are destroyed and
// start again elsewhere, shells fly, both bonuses move and spin, lives and scores change.
TEST_P(FrameRedrawMatch, EveryFrameIsTheWholeFrame) {
    Painters p;
    p.load();
    if (HasFatalFailure()) return;
    UniformRandom rnd(GetParam());
    MatchState match;
    firstValues(match, rnd);
    for (int n : {1, 2}) {
        match.player(n).human = false;
        match.player(n).name = n == 1 ? "AI-30" : "Bob";
    }
    const std::int32_t level = computerLevelFor(30);
    QuietSound sound;
    int partial = 0;
    for (int frame = 0; frame < 4000; ++frame) {
        if (frame % 3 != 2) computerTick(match, level, sound);
        stepMatch(match, Controls{}, sound, rnd);
        if (frame == 1500) match.player(2).name = "Carol";      // a new player joins
        if (frame == 2500) match.player(1).hasWeaponBonus = 7;  // a stray value from a peer
        if (frame == 2600) match.player(1).hasWeaponBonus = 1;
        if (!p.drawBoth(match, frame)) return;
        if (p.changedPixels() < BackSurface::width * BackSurface::height / 10) ++partial;
    }
    EXPECT_GT(match.player(1).score + match.player(2).score, 0) << "the match was fought";
    EXPECT_GT(partial, 3000) << "most frames redraw a tenth of the picture or less";
}

INSTANTIATE_TEST_SUITE_P(Seeds, FrameRedrawMatch, ::testing::Values(1u, 42u));

TEST(FrameRedraw, FirstDrawAndOneAfterForgetAreWhole) {
    Painters p;
    p.load();
    if (HasFatalFailure()) return;
    MatchState match;
    UniformRandom rnd(3);
    firstValues(match, rnd);
    p.piecewise->fill(0x1234);  // whatever was on the surface before
    ASSERT_TRUE(p.drawBoth(match, 0));
    EXPECT_EQ(p.redraw.changed(), (std::vector<Box>{{0, 0, 640, 480}}));
    ASSERT_TRUE(p.drawBoth(match, 1));
    EXPECT_TRUE(p.redraw.changed().empty()) << "nothing moved";
    p.redraw.forget();
    p.piecewise->fill(0x4321);
    ASSERT_TRUE(p.drawBoth(match, 2));
}

}  // namespace
}  // namespace varnok
