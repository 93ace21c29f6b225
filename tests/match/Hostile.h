#pragma once
// The values a hostile peer can put into the state, for every test that must stay defined
// whatever the state holds: NaN, infinities, huge doubles and the ends of the 32-bit range.

#include <cstdint>
#include <limits>

namespace varnok::testing {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr std::int32_t intMin = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t intMax = std::numeric_limits<std::int32_t>::max();

// Coordinates no rule can give.
inline constexpr double hostileDoubles[] = {nan, inf, -inf, 1e300, -1e300, 3e9, -3e9};
// Counts (life, score, bonus places) no rule can give.
inline constexpr std::int32_t hostileInts[] = {intMin,  intMin + 1, -1000000,
                                               1000000, intMax - 1, intMax};
// Headings just outside -128..128 and at the ends of the range, where a turn wraps.
inline constexpr std::int32_t hostileHeadings[] = {intMin, intMin + 1, -129,
                                                   129,    intMax - 3, intMax};

}  // namespace varnok::testing
