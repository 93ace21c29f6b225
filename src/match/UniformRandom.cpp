/*
 * Makes uniform integer draws from one seeded engine.
 */
#include "match/UniformRandom.h"

namespace varnok {

std::int32_t UniformRandom::random(std::int32_t n) {
    // For n below 1 the distribution's range would be undefined.
    if (n <= 1) return 0;
    std::uniform_int_distribution<std::int32_t> draw(0, n - 1);
    return draw(engine_);
}

}  // namespace varnok
