#include <gtest/gtest.h>

#include <numeric>

#include "net/SessionCookie.h"
#include "net/SessionProtocol.h"

namespace varnok {
namespace {

using Clock = CookieJar::Clock;

TEST(SessionCookie, SipHashMatchesTheReferenceVectors) {
    // The reference implementation's key 00..0f over messages 00, 01, ... of each length.
    std::array<std::uint8_t, 16> key;
    std::iota(key.begin(), key.end(), 0);
    std::uint8_t m[64];
    std::iota(std::begin(m), std::end(m), 0);
    EXPECT_EQ(sipHash24(key, m, 0), 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(sipHash24(key, m, 7), 0xab0200f58b01d137ULL);
    EXPECT_EQ(sipHash24(key, m, 8), 0x93f5f5799a932462ULL);
    EXPECT_EQ(sipHash24(key, m, 15), 0xa129ca6149be45e5ULL);
    EXPECT_EQ(sipHash24(key, m, 63), 0x958a324ceb064572ULL);
}

TEST(SessionCookie, IsGoodForItsSourceInItsWindowAndTheNextOnly) {
    CookieJar jar({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const Endpoint joiner{0x0A000001, 40000};
    const auto t = Clock::time_point(CookieJar::window * 1000);  // a window's start
    const std::uint32_t c = jar.make(joiner, t);
    EXPECT_TRUE(jar.valid(joiner, c, t));
    EXPECT_TRUE(jar.valid(joiner, c, t + CookieJar::window * 2 - std::chrono::milliseconds(1)));
    EXPECT_FALSE(jar.valid(joiner, c, t + CookieJar::window * 2));
    EXPECT_FALSE(jar.valid(joiner, c, t - std::chrono::milliseconds(1)));
    // Another port, address or key: not this cookie.
    EXPECT_FALSE(jar.valid({joiner.ip, 40001}, c, t));
    EXPECT_FALSE(jar.valid({0x0A000002, joiner.port}, c, t));
    CookieJar other({16, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1});
    EXPECT_FALSE(other.valid(joiner, c, t));
    EXPECT_FALSE(jar.valid(joiner, c ^ 1, t));
}

TEST(SessionCookie, DatagramsAreOneSizeAndReadOnlyWhole) {
    using namespace proto;
    Bytes q = encodeCookieRequest(), c = encodeCookie(0xCAFEF00D), o = encodeOtherVersion();
    for (const Bytes* b : {&q, &c, &o}) EXPECT_EQ(b->size(), cookieDatagramSize);
    const auto v = static_cast<std::uint8_t>(version);  // the version's low byte; it is small
    EXPECT_EQ((Bytes{q.begin() + 16, q.begin() + 19}), (Bytes{0, v, 3}));
    EXPECT_EQ((Bytes{c.begin() + 16, c.begin() + 24}), (Bytes{0, v, 4, 0, 0xCA, 0xFE, 0xF0, 0x0D}));
    EXPECT_EQ(o[18], 5);
    ASSERT_TRUE(decodeCookieRequest(q));
    EXPECT_EQ(decodeCookieRequest(q)->version, version);
    auto answer = decodeCookieAnswer(c);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->otherVersion);
    EXPECT_EQ(answer->cookie, 0xCAFEF00Du);
    // A request of another version is read, so that it can be refused in words.
    Bytes old = q;
    old[17] = 2;
    ASSERT_TRUE(decodeCookieRequest(old));
    EXPECT_EQ(decodeCookieRequest(old)->version, 2);
    // A refusal of a host of any version is read; a cookie only of this one.
    Bytes refusal = o;
    refusal[17] = 9;
    ASSERT_TRUE(decodeCookieAnswer(refusal));
    EXPECT_TRUE(decodeCookieAnswer(refusal)->otherVersion);
    Bytes oldCookie = c;
    oldCookie[17] = 2;
    EXPECT_FALSE(decodeCookieAnswer(oldCookie));
    // Wrong length, identifier or type.
    struct Bad {
        const char* what;
        Bytes bytes;
    };
    Bytes shortRequest(q.begin(), q.end() - 1), longRequest = q, badId = q, badType = q;
    longRequest.push_back(0);
    badId[0] ^= 1;
    badType[18] = 1;
    for (const Bad& b : {Bad{"short", shortRequest}, Bad{"long", longRequest},
                         Bad{"identifier", badId}, Bad{"type", badType}}) {
        EXPECT_FALSE(decodeCookieRequest(b.bytes)) << b.what;
        EXPECT_FALSE(decodeCookieAnswer(b.bytes)) << b.what;
    }
    EXPECT_FALSE(decodeCookieAnswer(q));
    EXPECT_FALSE(decodeCookieRequest(c));
}

}  // namespace
}  // namespace varnok
