#pragma once
// Headless stand-ins for the ports: recorded sounds, scripted chance.

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "match/Ports.h"
#include "match/State.h"

namespace varnok::testing {

class RecordingSound : public SoundOut {
  public:
    void play(int i) override { plays.push_back(i); }
    std::vector<int> plays;
};

// Notes where both shells stood at each play: which shell a sound came after.
class ShellOrderSound : public SoundOut {
  public:
    explicit ShellOrderSound(const MatchState& match) : match_(match) {}
    void play(int) override { shellsAtPlay.emplace_back(match_.shell(1).x, match_.shell(2).x); }
    std::vector<std::pair<double, double>> shellsAtPlay;

  private:
    const MatchState& match_;
};

// Hands out the queued values in order; running dry is a test error, not a silent zero.
class ScriptedRandom : public Random {
  public:
    ScriptedRandom() = default;
    ScriptedRandom(std::initializer_list<std::int32_t> values) : queue(values) {}
    void push(std::initializer_list<std::int32_t> values) {
        queue.insert(queue.end(), values.begin(), values.end());
    }
    std::int32_t random(std::int32_t n) override {
        if (queue.empty()) throw std::logic_error("scripted random ran dry");
        const std::int32_t v = queue.front();
        queue.pop_front();
        limits.push_back(n);
        if (v < 0 || v >= n) throw std::logic_error("scripted value outside 0..n-1");
        return v;
    }
    std::deque<std::int32_t> queue;
    std::vector<std::int32_t> limits;  // the n of every draw, in order
};

}  // namespace varnok::testing
