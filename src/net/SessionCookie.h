#pragma once
// The host's proof that a joining machine receives at its source address before it may hold
// a slot: a stateless cookie, a keyed hash of the source and a coarse time, which the joiner
// sends back in its ENet connect data. Pure: the key and the time are the caller's.

#include <array>
#include <chrono>
#include <cstdint>

#include "net/Endpoint.h"

namespace varnok {

// SipHash-2-4 of `size` bytes under a 128-bit key.
std::uint64_t sipHash24(const std::array<std::uint8_t, 16>& key, const std::uint8_t* data,
                        std::size_t size);

class CookieJar {
  public:
    using Key = std::array<std::uint8_t, 16>;
    using Clock = std::chrono::steady_clock;
    // A cookie is made in one window and taken in it and the next, so it lives between one
    // and two windows: long enough for a join over any link, too short to be collected.
    static constexpr auto window = std::chrono::seconds(8);

    explicit CookieJar(const Key& key) : key_(key) {}
    std::uint32_t make(Endpoint source, Clock::time_point now) const;
    bool valid(Endpoint source, std::uint32_t cookie, Clock::time_point now) const;

  private:
    std::uint32_t make(Endpoint source, std::int64_t windowNumber) const;
    Key key_;
};

}  // namespace varnok
