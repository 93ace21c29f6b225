#pragma once
// The small interfaces through which the rules reach sound, rumble and chance,
// so that they run headless in tests.

#include <cstdint>

namespace varnok {

// Sound list positions.
enum SoundId : int { soundFire = 0, soundGoal = 1, soundDie = 2 };

class SoundOut {
  public:
    virtual ~SoundOut() = default;
    // Starts sound i and returns at once; never cuts off a copy still playing.
    virtual void play(int i) = 0;
};

class Random {
  public:
    virtual ~Random() = default;
    // A uniform draw from 0 to n - 1 (n > 0).
    virtual std::int32_t random(std::int32_t n) = 0;
};

// The controllers in their places (0: the first connected, 1: the second): shakes the one in
// `place` at `strength` (0..65535) for `millis` milliseconds, where it is there and can.
class RumbleOut {
  public:
    virtual ~RumbleOut() = default;
    virtual void rumble(int place, std::uint16_t strength, std::uint32_t millis) = 0;
};

}  // namespace varnok
