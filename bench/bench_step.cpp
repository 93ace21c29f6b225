// One full frame step of a computer duel: both decisions and the movement with collisions.
#include <benchmark/benchmark.h>

#include "control/Computer.h"
#include "control/Step.h"
#include "match/Step.h"
#include "match/UniformRandom.h"

namespace {

class SilentSound : public varnok::SoundOut {
  public:
    void play(int i) override { benchmark::DoNotOptimize(i); }
};

// The match is set up once and carries over between iterations, so the figure averages over a
// running duel instead of repeating one position.
void BM_ComputerDuelStep(benchmark::State& state) {
    varnok::UniformRandom rnd(7);
    varnok::MatchState match;
    varnok::firstValues(match, rnd);
    for (int n : {1, 2}) match.player(n).human = false;
    const std::int32_t level = varnok::computerLevelFor(30);
    SilentSound sound;
    for (auto _ : state) {
        varnok::computerTick(match, level, sound);
        // Default Controls on each step: no key input is simulated, as both players are marked
        // non-human above.
        varnok::stepMatch(match, varnok::Controls{}, sound, rnd);
        benchmark::DoNotOptimize(match.players);
    }
}
BENCHMARK(BM_ComputerDuelStep);

}  // namespace
