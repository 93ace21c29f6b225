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

MatchState busyMatch() {
    MatchState st;
    st.players[0] = {.x = 120.5,
                     .y = 300,
                     .ang = 32,
                     .life = 90,
                     .score = 3,
                     .power = 1,
                     .human = false,
                     .net = false,
                     .name = "Red Baron of Dunes"};
    st.players[1] = {.x = 480,
                     .y = 250.5,
                     .ang = -100,
                     .life = 1050,
                     .score = 12,
                     .power = 0,
                     .human = false,
                     .net = false,
                     .name = "Blue"};
    st.shells[0] = {200, 280, 32};
    st.shells[1] = {400, 260, -100};
    st.weaponBonus.x = 320;
    st.weaponBonus.y = 200;
    st.repairBonus.x = 330;
    st.repairBonus.y = 420;
    return st;
}

void BM_DrawFrame(benchmark::State& state) {
    PictureList pictures;
    TextCanvas text;
    try {
        loadPictures(pictures);
        text.init();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    auto back = std::make_unique<BackSurface>();
    MatchState st = busyMatch();
    std::int32_t frame = 0;
    for (auto _ : state) {
        // Turn everything and change the numbers each frame, as a match does.
        st.spin = (st.spin + 2) % 256;
        st.players[0].ang = frame % 256 - 128;
        st.shells[1].ang = -frame % 256;
        st.players[0].life = frame % 200;
        st.players[1].score = frame % 50;
        drawFrame(st, *back, pictures, text);
        benchmark::DoNotOptimize(back->data());
        ++frame;
    }
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMicrosecond);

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
        back->drawRotated(pictures[varnok::assets::pictureWeaponBonus], 320, 240, 32, 32, 0.5, 0.5,
                          angle++);
        benchmark::DoNotOptimize(back->data());
    }
}
BENCHMARK(BM_DrawRotatedBonus);

}  // namespace
