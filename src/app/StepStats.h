#pragma once
// Figures for benchmarks and tests (VARNOK_STATS=1), reported on standard error when the
// program ends: the frame pace (steps a second and the spread of the intervals between
// steps), and the session messages sent and received.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnok {

// Counts and order-dependent digests of the messages each way, so that two programs' figures
// prove that one received exactly the sequence the other sent: nothing lost, nothing
// reordered, nothing changed.
//
// The side that stays in a session receives everything the side that leaves had sent; but
// what the stayer sent while the other was leaving may never have been handled there. So
// the sender also keeps the digest of each of its last `recentPrefixes` prefixes, and the
// leaver's received count picks the one its received digest must equal.
class MessageStats {
  public:
    static constexpr std::size_t recentPrefixes = 256;
    static constexpr std::uint64_t emptyDigest = 0xcbf29ce484222325ULL;
    // FNV-1a 64 over the size (4 bytes, little-endian) and then the bytes of one message,
    // continuing from `digest`.
    static std::uint64_t chain(std::uint64_t digest, const std::uint8_t* data, std::size_t size);

    void sent(const std::uint8_t* data, std::size_t size);
    void received(const std::uint8_t* data, std::size_t size);

    std::uint64_t sentCount() const { return sentCount_; }
    std::uint64_t receivedCount() const { return receivedCount_; }
    std::uint64_t sentDigest() const { return sentDigest_; }
    std::uint64_t receivedDigest() const { return receivedDigest_; }
    // The digest of the first n messages sent, for n = 0 and for the last recentPrefixes
    // counts up to sentCount().
    std::uint64_t sentDigestAt(std::uint64_t n) const;

    // Two lines, each starting "varnok: ":
    //   messages sent N digest HEX, received M digest HEX
    //   messages sent digests from K: HEX HEX ...   (the digests of the first K..N sent)
    std::string report() const;

  private:
    std::uint64_t sentCount_ = 0;
    std::uint64_t receivedCount_ = 0;
    std::uint64_t sentDigest_ = emptyDigest;
    std::uint64_t receivedDigest_ = emptyDigest;
    // The digest after n messages sent, at n % recentPrefixes.
    std::array<std::uint64_t, recentPrefixes> sentPrefixes_{emptyDigest};
};

class StepStats {
  public:
    static bool wanted();
    void step();
    std::string report() const;

    // Counted by the game as messages are sent and received.
    MessageStats messages;

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point first_{};
    Clock::time_point last_{};
    std::uint64_t steps_ = 0;
    std::vector<float> intervalsMs_;
};

}  // namespace varnok
