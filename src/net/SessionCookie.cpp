/*
 * Derives a 32-bit cookie by hashing a source's address, port and time window under the jar's key.
 * Checking computes the cookie again, so none is stored. Both the public make and valid go through
 * the private make and so hash the same bytes; a cookie passes only under the key that made it.
 */
#include "net/SessionCookie.h"

namespace varnok {

namespace {

// b must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

// Reads eight bytes, lowest first, whatever the machine's byte order or the pointer's alignment.
std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

void sipRound(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
}

}  // namespace

std::uint64_t sipHash24(const std::array<std::uint8_t, 16>& key, const std::uint8_t* data,
                        std::size_t size) {
    const std::uint64_t k0 = load64(key.data()), k1 = load64(key.data() + 8);
    std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1,
                  v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
    std::size_t whole = size - size % 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = load64(data + i);
        v3 ^= m;
        sipRound(v0, v1, v2, v3);
        sipRound(v0, v1, v2, v3);
        v0 ^= m;
    }
    // The length takes the top byte and the up to seven left-over bytes fill those below: for 14
    // bytes, 0x0E on top and bytes 8 to 13 in bits 0 to 47.
    std::uint64_t last = static_cast<std::uint64_t>(size & 0xFF) << 56;
    for (std::size_t i = whole; i < size; ++i) last |= std::uint64_t{data[i]} << (8 * (i - whole));
    v3 ^= last;
    sipRound(v0, v1, v2, v3);
    sipRound(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i) sipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint32_t CookieJar::make(Endpoint source, std::int64_t windowNumber) const {
    std::uint8_t in[14];
    for (int i = 0; i < 4; ++i) in[i] = static_cast<std::uint8_t>(source.ip >> (8 * i));
    in[4] = static_cast<std::uint8_t>(source.port);
    in[5] = static_cast<std::uint8_t>(source.port >> 8);
    for (int i = 0; i < 8; ++i) in[6 + i] = static_cast<std::uint8_t>(windowNumber >> (8 * i));
    return static_cast<std::uint32_t>(sipHash24(key_, in, sizeof in));
}

std::uint32_t CookieJar::make(Endpoint source, Clock::time_point now) const {
    return make(source, now.time_since_epoch() / window);
}

bool CookieJar::valid(Endpoint source, std::uint32_t cookie, Clock::time_point now) const {
    std::int64_t w = now.time_since_epoch() / window;
    // A cookie made at 15 s (window 1) passes until just before 24 s, when window 3 begins.
    return cookie == make(source, w) || cookie == make(source, w - 1);
}

}  // namespace varnok
