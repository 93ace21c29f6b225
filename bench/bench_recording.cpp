// What recording adds to a frame step: the state's digest and the step's record, with its
// chunk written to a sink that keeps only the byte count. The figure to compare is the frame
// step itself (bench_step); the counter "bytes_per_step" is the recording's size per step.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/Recording.h"
#include "control/Computer.h"
#include "control/Step.h"
#include "match/Step.h"
#include "match/UniformRandom.h"

namespace {

class SilentSound : public varnok::SoundOut {
  public:
    void play(int i) override { benchmark::DoNotOptimize(i); }
};

void BM_RecordComputerDuelStep(benchmark::State& state) {
    varnok::UniformRandom rnd(7);
    varnok::MatchState match;
    varnok::firstValues(match, rnd);
    for (int n : {1, 2}) match.player(n).human = false;
    const std::int32_t level = varnok::computerLevelFor(20);
    SilentSound sound;
    std::uint64_t bytes = 0;
    varnok::RecordingWriter writer(
        [&](const std::uint8_t*, std::size_t n) {
            bytes += n;
            return true;
        },
        varnok::RecordingHeader{});
    const std::uint64_t start = bytes;
    for (auto _ : state) {
        varnok::computerTick(match, level, sound);
        writer.computerDecision();
        varnok::stepMatch(match, varnok::Controls{}, sound, rnd);
        writer.step(varnok::ControlBits{}, varnok::stateDigest(match));
    }
    writer.finish();
    state.counters["bytes_per_step"] =
        static_cast<double>(bytes - start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecordComputerDuelStep);

void BM_StateDigest(benchmark::State& state) {
    varnok::UniformRandom rnd(7);
    varnok::MatchState match;
    varnok::firstValues(match, rnd);
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnok::stateDigest(match));
        match.spin ^= 1;
    }
}
BENCHMARK(BM_StateDigest);

}  // namespace
