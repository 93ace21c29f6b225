#pragma once
// Headless stand-ins for the ports: recorded sounds, scripted chance, scripted keys.

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "match/Ports.h"

namespace varnok::testing {

class RecordingSound : public SoundOut {
  public:
    void play(int i) override { plays.push_back(i); }
    std::vector<int> plays;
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

// Keys set with hold() become visible only at the next update(), as with a real keyboard.
class ScriptedKeys : public InputStates {
  public:
    void hold(std::initializer_list<int> states) {
        pending = {};
        for (int s : states) pending.at(static_cast<std::size_t>(s)) = true;
    }
    void update() override {
        current = pending;
        ++updates;
    }
    bool on(int i) const override { return current.at(static_cast<std::size_t>(i)); }
    std::array<bool, 36> pending{};
    std::array<bool, 36> current{};
    int updates = 0;
};

}  // namespace varnok::testing
