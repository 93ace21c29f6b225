#pragma once

#include <cstdint>
#include <random>

#include "match/Ports.h"

namespace varnok {

// The program's one generator, seeded once.
class UniformRandom : public Random {
  public:
    explicit UniformRandom(std::uint64_t seed) : engine_(seed) {}
    std::int32_t random(std::int32_t n) override;

  private:
    std::mt19937_64 engine_;
};

}  // namespace varnok
