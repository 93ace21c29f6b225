#pragma once
// Recordings: what can change a match, step by step, with a digest of the state after each
// step, so that a replay reproduces the match exactly and proves it. docs/recording.md
// describes the bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "control/Controls.h"
#include "match/State.h"
#include "net/SessionPlayer.h"

namespace varnok {

// The format this program writes and the newest it reads.
inline constexpr std::uint16_t recordingFormat = 1;

struct RecordingHeader {
    std::string programVersion;      // the Varnok that recorded it
    std::vector<std::string> words;  // the start words, as given
    std::array<std::string, 2> names;
    std::uint64_t seed = 0;
};

// One player's controls in a step, five bits: forward, back, turn left, turn right, fire.
inline constexpr std::uint8_t controlBitsMask = 0x1f;
using ControlBits = std::array<std::uint8_t, 2>;  // player 1, player 2
ControlBits controlBits(const Controls& controls);
Controls controlsOf(const ControlBits& bits);

enum class RecordedKind : std::uint8_t {
    start,     // the match took its first values here
    step,      // controls, digest
    computer,  // count: the computer's decisions in a row
    message,   // bytes: a state message this machine applied
    joined,    // hosting, players: the session's list after a join
    left,      // the other player left
    lost,      // the session was lost
    result,    // line: a line the match log got
};

struct RecordedEvent {
    RecordedKind kind = RecordedKind::step;
    ControlBits controls{};
    std::uint16_t digest = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> bytes;
    bool hosting = false;
    std::vector<SessionPlayer> players;
    std::string line;
};

// A 16-bit digest of every value of the match state: tanks, shells, bonuses, spin.
std::uint16_t stateDigest(const MatchState& match);

// CRC-32 (the IEEE polynomial, as in zip and PNG) of data, continuing from crc.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

// Writes a recording through a buffer: the records gather in one chunk, which goes to the
// sink whole, with its length and checksum, every 64 steps (about 1.2 s), when it grows past
// 4 kB, on flush() and at finish(). So a recording cut off by a crash is readable up to its
// last whole chunk. The sink returns false when it cannot write; the writer then stops
// writing and failed() says so.
class RecordingWriter {
  public:
    using Sink = std::function<bool(const std::uint8_t* data, std::size_t size)>;
    RecordingWriter(Sink sink, const RecordingHeader& header);

    // The match's first values were set: what came before (a join while the session
    // opened) is played before them.
    void firstValues();
    void computerDecision();
    // At most 65535 bytes are kept; the rules read only the first 144.
    void message(const std::uint8_t* data, std::size_t size);
    void joined(bool hosting, const std::vector<SessionPlayer>& players);
    void left();
    void lost();
    void result(const std::string& line);
    void step(const ControlBits& controls, std::uint16_t digest);
    // The recording's end mark, then a flush; later calls write nothing.
    void finish();
    void flush();

    bool failed() const { return failed_; }
    bool finished() const { return finished_; }
    std::uint64_t steps() const { return steps_; }

  private:
    void putDecisions();
    void emit(const std::uint8_t* data, std::size_t size);
    void put8(std::uint8_t v) { chunk_.push_back(v); }
    void put16(std::uint16_t v);
    void put32(std::uint32_t v);
    void putText16(const std::string& s);

    Sink sink_;
    std::uint32_t startCrc_ = 0;  // the header chunk's checksum covers the bytes before it
    std::vector<std::uint8_t> chunk_;
    ControlBits last_{};
    std::uint32_t decisions_ = 0;
    std::uint64_t steps_ = 0;
    std::uint32_t stepsInChunk_ = 0;
    bool failed_ = false;
    bool finished_ = false;
};

// Reads a recording from any stream, one event at a time, checking every length against the
// chunk it lies in and every chunk against its checksum. It never reads past the end and
// never waits: a fault ends the reading with problem() saying what and after which step.
class RecordingReader {
  public:
    explicit RecordingReader(std::istream& in) : in_(in) {}

    // The magic, the format, the program's version and the header. False with problem() set.
    bool readHeader(RecordingHeader& out);
    // The next event in its order. False at the recording's end mark (problem() empty) or
    // at a fault (problem() set); every event before it was whole and checked.
    bool next(RecordedEvent& out);

    const std::string& problem() const { return problem_; }
    // The steps read so far.
    std::uint64_t steps() const { return steps_; }

  private:
    bool nextChunk();
    bool fail(const std::string& what);
    bool damaged(const std::string& what);

    std::istream& in_;
    std::uint32_t startCrc_ = 0;
    std::vector<std::uint8_t> chunk_;
    std::size_t at_ = 0;
    ControlBits last_{};
    std::uint32_t pendingDecisions_ = 0;
    bool stepAfterDecisions_ = false;
    RecordedEvent pendingStep_;
    std::uint64_t steps_ = 0;
    bool ended_ = false;
    std::string problem_;
};

}  // namespace varnok
