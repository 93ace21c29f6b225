#pragma once
// Headless ports for the message tests: silent sound, a seeded generator
// and the helpers that build raw messages.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "match/Ports.h"
#include "net/StateMessage.h"

namespace varnok::testing {

class QuietSound : public SoundOut {
  public:
    void play(int) override { ++plays; }
    int plays = 0;
};

// A small linear congruential generator: deterministic, valid for every n > 0.
class SeededRandom : public Random {
  public:
    explicit SeededRandom(std::uint64_t seed) : state(seed) {}
    std::int32_t random(std::int32_t n) override {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::int32_t>((state >> 33) % static_cast<std::uint64_t>(n));
    }
    std::uint64_t state;
};

inline void putI32(StateMessage& m, std::size_t off, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i) m.at(off + i) = static_cast<std::uint8_t>(u >> (8 * i));
}

inline void putF64(StateMessage& m, std::size_t off, double v) {
    const auto u = std::bit_cast<std::uint64_t>(v);
    for (std::size_t i = 0; i < 8; ++i) m.at(off + i) = static_cast<std::uint8_t>(u >> (8 * i));
}

}  // namespace varnok::testing
