#include "match/Rounding.h"

#include <cmath>
#include <limits>

namespace varnok {

std::int32_t roundHalfEven(double v) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (!(v > lo && v < hi)) {
        if (std::isnan(v)) return 0;
        return v < 0 ? std::numeric_limits<std::int32_t>::min()
                     : std::numeric_limits<std::int32_t>::max();
    }
    // Done by hand, with integer conversions (which truncate whatever the floating-point
    // environment's rounding mode), and without branches: this runs dozens of times a step.
    const auto t = static_cast<std::int64_t>(v);
    const std::int64_t f = t - (v < static_cast<double>(t) ? 1 : 0);  // floor
    const double diff = v - static_cast<double>(f);                   // exact, in [0, 1)
    const std::int64_t r = f + (diff > 0.5 ? 1 : 0) + (diff == 0.5 ? (f & 1) : 0);
    return static_cast<std::int32_t>(r);
}

}  // namespace varnok
