#pragma once
// Playing a recording back: its events, in their order, handed to the match they drive,
// with every step's digest compared to the one recorded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Recording.h"

namespace varnok {

// What a replay drives: the same handlers the live match runs.
class ReplayTarget {
  public:
    virtual ~ReplayTarget() = default;
    // The match's first values, as start-up sets them.
    virtual void firstValues() = 0;
    virtual void computerDecision() = 0;
    virtual void applyMessage(const std::uint8_t* data, std::size_t size) = 0;
    virtual void joined(bool hosting, const std::vector<SessionPlayer>& players) = 0;
    virtual void left() = 0;
    virtual void lost() = 0;
    // Runs one step with these controls and returns the digest of the state after it.
    virtual std::uint16_t step(const ControlBits& controls) = 0;
};

enum class ReplayStatus {
    stepped,  // one more step was played
    ended,    // the recording's end was reached: every step agreed
    stopped,  // a fault in the recording or a step that differs: problem() says which
};

class Replay {
  public:
    Replay(RecordingReader& reader, ReplayTarget& target) : reader_(reader), target_(target) {}

    // Plays the events up to and including the next step.
    ReplayStatus advance();

    // The lines the match log got, in their order, as far as the replay came.
    const std::vector<std::string>& results() const { return results_; }
    const std::string& problem() const { return problem_; }
    std::uint64_t steps() const { return steps_; }

  private:
    RecordingReader& reader_;
    ReplayTarget& target_;
    std::vector<std::string> results_;
    std::string problem_;
    std::uint64_t steps_ = 0;
    bool over_ = false;
};

}  // namespace varnok
