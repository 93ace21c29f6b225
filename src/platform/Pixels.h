#pragma once
// 16-bit RGB565 pixels and pictures converted to them once, at load.

#include <cstdint>
#include <vector>

namespace varnok {

using Pixel = std::uint16_t;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

constexpr Pixel rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<Pixel>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
constexpr Pixel rgb565(Rgb c) {
    return rgb565(c.r, c.g, c.b);
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;  // row by row, top row first
    bool transparent = false;
    Pixel key = 0;  // compared in RGB565, after conversion
    bool loaded() const { return width > 0 && height > 0; }
};

}  // namespace varnok
