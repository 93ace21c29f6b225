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
// A 32-bit 0xXXRRGGBB pixel in RGB565; the top byte is ignored.
constexpr Pixel fromXrgb(std::uint32_t xrgb) {
    return rgb565(static_cast<std::uint8_t>(xrgb >> 16), static_cast<std::uint8_t>(xrgb >> 8),
                  static_cast<std::uint8_t>(xrgb));
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;  // row by row, top row first
    bool transparent = false;
    Pixel key = 0;  // compared in RGB565, after conversion
    bool loaded() const { return width > 0 && height > 0; }
};

// A picture of width x height from rows of 32-bit 0xXXRRGGBB pixels in native byte order,
// the first row at `rows` and each next one `pitch` bytes further; the key colour is
// converted like the pixels. Nothing for a size or pitch that cannot hold the rows.
Picture pictureFromXrgb(const unsigned char* rows, int width, int height, int pitch,
                        bool transparent, Rgb key);

// `colour` laid over `under` with coverage `alpha` (0 leaves `under`, 255 is `colour`),
// mixed per RGB565 channel and rounded to the nearest.
Pixel blend(Pixel under, Rgb colour, std::uint8_t alpha);

}  // namespace varnok
