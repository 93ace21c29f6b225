#pragma once
// 32-bit arithmetic that saturates instead of overflowing: the state may hold anything a
// network peer sent, and the rules must stay defined for it.

#include <cstdint>
#include <limits>

namespace varnok {

constexpr std::int32_t clampToInt32(std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

constexpr std::int32_t addSat(std::int32_t a, std::int32_t b) {
    return clampToInt32(static_cast<std::int64_t>(a) + b);
}

}  // namespace varnok
