#pragma once

#include <cstdint>

namespace varnok {

// Nearest integer, ties to even (12.5 -> 12, 13.5 -> 14). Defined for every double:
// NaN gives 0 and values beyond the 32-bit range saturate, since a peer may send anything.
std::int32_t roundHalfEven(double v);

}  // namespace varnok
