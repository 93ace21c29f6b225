/*
 * Checks that storeBytes and loadBytes agree with byte sequences written out by hand, so an error
 * made alike in both would still show.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "net/Bytes.h"

namespace varnok {
namespace {

TEST(Bytes, EachOrderWritesAndReadsItsKnownBytes) {
    std::array<std::uint8_t, 8> b{};
    storeBytes(b.data(), std::uint32_t{0x56520002}, ByteOrder::big);
    EXPECT_EQ(b, (std::array<std::uint8_t, 8>{0x56, 0x52, 0x00, 0x02, 0, 0, 0, 0}));
    EXPECT_EQ(loadBytes<std::uint32_t>(b.data(), ByteOrder::big), 0x56520002u);
    storeBytes(b.data(), std::uint64_t{0x4059200000000000}, ByteOrder::little);  // 100.5
    EXPECT_EQ(b, (std::array<std::uint8_t, 8>{0, 0, 0, 0, 0, 0x20, 0x59, 0x40}));
    EXPECT_EQ(loadBytes<std::uint64_t>(b.data(), ByteOrder::little), 0x4059200000000000u);
    // Bytes 5 and 6 hold 0x20 and 0x59, so one pair reads as 0x2059 or 0x5920 depending on the
    // order asked for.
    EXPECT_EQ(loadBytes<std::uint16_t>(b.data() + 5, ByteOrder::big), 0x2059u);
    EXPECT_EQ(loadBytes<std::uint16_t>(b.data() + 5, ByteOrder::little), 0x5920u);
}

}  // namespace
}  // namespace varnok
