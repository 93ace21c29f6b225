// Cost of drawing one full frame (fill, status bar, both bonuses, both tanks, both shells,
// six texts) into the back surface, with the embedded pictures.
#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <string>

#include "assets/Assets.h"
#include "platform/Pictures.h"
#include "platform/TextCanvas.h"
#include "view/Frame.h"

namespace {

using namespace varnok;

// Starting state for BM_DrawFrame. Player 1 has the weapon bonus and player 2 does not, so the two
// tanks differ in more than position.
MatchState busyMatch() {
    MatchState match;
    match.players[0] = {.x = 120.5,
                        .y = 300,
                        .heading = 32,
                        .life = 90,
                        .score = 3,
                        .hasWeaponBonus = 1,
                        .human = false,
                        .net = false,
                        .name = "Red Baron of Dunes"};
    match.players[1] = {.x = 480,
                        .y = 250.5,
                        .heading = -100,
                        .life = 1050,
                        .score = 12,
                        .hasWeaponBonus = 0,
                        .human = false,
                        .net = false,
                        .name = "Blue"};
    match.shells[0] = {200, 280, 32};
    match.shells[1] = {400, 260, -100};
    match.weaponBonus.x = 320;
    match.weaponBonus.y = 200;
    match.repairBonus.x = 330;
    match.repairBonus.y = 420;
    return match;
}

void BM_DrawFrame(benchmark::State& state) {
    PictureList pictures;
    TextCanvas text;
    try {
        loadPictures(pictures);
        text.init();
    } catch (const std::exception& e) {
        // A failed load is reported as the benchmark's error, and the return comes before the
        // timing loop, so no figure is produced from missing pictures or fonts.
        state.SkipWithError(e.what());
        return;
    }
    auto back = std::make_unique<BackSurface>();
    MatchState match = busyMatch();
    std::int32_t frame = 0;
    for (auto _ : state) {
        // Turn everything and change the numbers each frame, as a match does.
        match.spin = (match.spin + 2) % 256;
        // Runs from -128 to 127: frame 0 gives -128, frame 255 gives 127 and frame 256 starts
        // over.
        match.players[0].heading = frame % 256 - 128;
        // The minus applies before the remainder, which keeps the dividend's sign, so this goes
        // from 0 down to -255 and back to 0 at frame 256.
        match.shells[1].heading = -frame % 256;
        // Life covers 0 to 199 and the score below 0 to 49, so the number of digits to draw
        // varies. Both replace the values set by busyMatch.
        match.players[0].life = frame % 200;
        match.players[1].score = frame % 50;
        drawFrame(match, *back, pictures, text);
        // Marks the pixels' address as used, so that the drawing does not count as work without a
        // result.
        benchmark::DoNotOptimize(back->data());
        ++frame;
    }
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMicrosecond);

// Times a single rotated picture, without the fill, texts and other sprites of BM_DrawFrame.
void BM_DrawRotatedBonus(benchmark::State& state) {
    PictureList pictures;
    try {
        loadPictures(pictures);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    auto back = std::make_unique<BackSurface>();
    std::int32_t angle = 0;
    for (auto _ : state) {
        // The angle grows by one each iteration and is not wrapped here, so drawRotated also gets
        // values past 255.
        back->drawRotated(pictures[varnok::assets::pictureWeaponBonus], 320, 240, 32, 32, 0.5, 0.5,
                          angle++);
        benchmark::DoNotOptimize(back->data());
    }
}
BENCHMARK(BM_DrawRotatedBonus);

}  // namespace
