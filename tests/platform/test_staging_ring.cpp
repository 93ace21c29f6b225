// The ring through which presents reach the display server's shared memory: a present is
// never placed where one the server may not have read yet lies.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <utility>
#include <vector>

#include "platform/StagingRing.h"

namespace varnok {
namespace {

TEST(StagingRing, PlacesNothingOverWhatTheServerMayStillRead) {
    // Sizes from a byte to the whole ring, most of them small, as the presents of a match.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rnd(seed);
        constexpr std::size_t capacity = 4096;
        StagingRing ring(capacity);
        std::vector<std::pair<std::size_t, std::size_t>> unread;  // placed since the last wait
        for (int n = 0; n < 2000; ++n) {
            const std::size_t bytes =
                rnd() % 8 == 0 ? 1 + rnd() % capacity : 1 + rnd() % (capacity / 16);
            const auto place = ring.take(bytes);
            ASSERT_TRUE(place);
            if (place->afterWait) unread.clear();
            ASSERT_LE(place->offset + bytes, capacity);
            for (const auto& [from, to] : unread) {
                ASSERT_TRUE(place->offset >= to || place->offset + bytes <= from)
                    << "seed " << seed << ", present " << n << " overlaps one still unread";
            }
            unread.emplace_back(place->offset, place->offset + bytes);
        }
    }
}

TEST(StagingRing, WaitsOnlyAtTheEndOfALapAndRefusesWhatCannotFit) {
    StagingRing ring(100);
    EXPECT_FALSE(ring.take(101));
    const auto first = ring.take(60);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->offset, 0u);
    EXPECT_FALSE(first->afterWait);
    const auto exact = ring.take(40);  // fills the ring to its last byte: no wait
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->offset, 60u);
    EXPECT_FALSE(exact->afterWait);
    const auto next = ring.take(1);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->offset, 0u);
    EXPECT_TRUE(next->afterWait);
    const auto whole = ring.take(100);  // the whole ring, after what lies at its start
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->offset, 0u);
    EXPECT_TRUE(whole->afterWait);
}

}  // namespace
}  // namespace varnok
