#pragma once
// Unsigned integers in bytes, in the byte order a format names: the state message is
// little-endian, the session protocol big-endian (network order).

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace varnok {

enum class ByteOrder { little, big };

template <std::unsigned_integral T>
void storeBytes(std::uint8_t* at, T value, ByteOrder order) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        const std::size_t place = order == ByteOrder::little ? i : sizeof(T) - 1 - i;
        at[place] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

template <std::unsigned_integral T>
T loadBytes(const std::uint8_t* at, ByteOrder order) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        const std::size_t place = order == ByteOrder::little ? i : sizeof(T) - 1 - i;
        value |= static_cast<T>(T{at[place]} << (8 * i));
    }
    return value;
}

}  // namespace varnok
