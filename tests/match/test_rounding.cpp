/*
 * Holds roundHalfEven to one table of doubles and expected 32-bit results, first in the mode the
 * thread starts with and then under three other rounding modes.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <limits>

#include "match/Rounding.h"

namespace varnok {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// -2147483647.5 reaches kMin as a plain tie, since -2147483648 is the even neighbour; -3e9 gets
// there by saturation. NaN has no nearest integer and must give 0.
const std::pair<double, std::int32_t> roundingCases[] = {
    {12.5, 12},
    {13.5, 14},
    {-12.5, -12},
    {-13.5, -14},
    {0.5, 0},
    {-0.5, 0},
    {1.5, 2},
    {-0.0, 0},
    {2.4999999999, 2},
    {2.5000000001, 3},
    {-2.6, -3},
    {-2.4, -2},
    {629.0, 629},
    {2147483646.5, 2147483646},
    {2147483646.75, kMax},
    {-2147483647.5, kMin},
    {-2147483647.25, -2147483647},
    {3e9, kMax},
    {-3e9, kMin},
    {1e300, kMax},
    {std::numeric_limits<double>::infinity(), kMax},
    {-std::numeric_limits<double>::infinity(), kMin},
    {std::numeric_limits<double>::quiet_NaN(), 0},
};

TEST(RoundHalfEven, TiesToEvenAndSaturates) {
    for (const auto& [v, expected] : roundingCases) EXPECT_EQ(roundHalfEven(v), expected) << v;
}

TEST(RoundHalfEven, IgnoresTheRoundingMode) {
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (const auto& [v, expected] : roundingCases) EXPECT_EQ(roundHalfEven(v), expected) << v;
    }
    // The rounding mode is thread state that outlives the test, so later tests would otherwise
    // compute with FE_TOWARDZERO.
    std::fesetround(FE_TONEAREST);
}

}  // namespace
}  // namespace varnok
