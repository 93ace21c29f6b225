#include "app/StepStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace varnok {

bool StepStats::wanted() {
    const char* v = std::getenv("VARNOK_STATS");
    return v != nullptr && *v != '\0' && *v != '0';
}

void StepStats::step() {
    const auto now = Clock::now();
    if (steps_ == 0) {
        first_ = now;
    } else {
        intervalsMs_.push_back(std::chrono::duration<float, std::milli>(now - last_).count());
    }
    last_ = now;
    ++steps_;
}

std::string StepStats::report() const {
    if (steps_ < 2) return "steps " + std::to_string(steps_);
    const double seconds = std::chrono::duration<double>(last_ - first_).count();
    std::size_t within = 0;
    for (float ms : intervalsMs_) within += std::fabs(ms - 19.0f) <= 2.0f ? 1 : 0;
    std::vector<float> sorted = intervalsMs_;
    std::sort(sorted.begin(), sorted.end());
    char line[256];
    std::snprintf(line, sizeof line,
                  "steps %llu, seconds %.2f, steps/s %.2f, intervals within 2 ms of 19: %.2f%%, "
                  "median %.2f ms, p99 %.2f ms, max %.2f ms",
                  static_cast<unsigned long long>(steps_), seconds, (steps_ - 1) / seconds,
                  100.0 * within / intervalsMs_.size(), sorted[sorted.size() / 2],
                  sorted[sorted.size() * 99 / 100], sorted.back());
    return line;
}

}  // namespace varnok
