#pragma once
// Figures of the frame pace for benchmarks (VARNOK_STATS=1): steps a second and the spread of
// the intervals between steps, reported on standard error when the program ends.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace varnok {

class StepStats {
  public:
    static bool wanted();
    void step();
    std::string report() const;

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point first_{};
    Clock::time_point last_{};
    std::uint64_t steps_ = 0;
    std::vector<float> intervalsMs_;
};

}  // namespace varnok
