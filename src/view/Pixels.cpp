/*
 * Converts rows of 32-bit pixels into an RGB565 picture, and mixes a colour into a single RGB565
 * pixel.
 */
#include "view/Pixels.h"

#include <cstring>

namespace varnok {

Picture pictureFromXrgb(const unsigned char* rows, int width, int height, int pitch,
                        bool transparent, Rgb key) {
    Picture pic;
    // pitch / 4 is the number of whole pixels a row can hold, so a negative pitch is refused here
    // too.
    if (rows == nullptr || width <= 0 || height <= 0 || pitch / 4 < width) return pic;
    pic.width = width;
    pic.height = height;
    pic.transparent = transparent;
    pic.key = rgb565(key);
    pic.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rows + static_cast<std::size_t>(y) * pitch;
        Pixel* out = &pic.pixels[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = 0;
            // Copied bytewise, as a row need not be aligned for 32-bit reads.
            std::memcpy(&c, row + static_cast<std::size_t>(x) * 4, sizeof c);
            out[x] = fromXrgb(c);
        }
    }
    return pic;
}

Pixel blend(Pixel under, Rgb colour, std::uint8_t alpha) {
    const unsigned r = (under >> 11) & 31u, g = (under >> 5) & 63u, b = under & 31u;
    const unsigned cr = colour.r >> 3, cg = colour.g >> 2, cb = colour.b >> 3;
    // Adding 127 before the division rounds to the nearest: red 31 over 0 at alpha 128 gives (3968
    // + 127) / 255 = 16.
    const unsigned nr = (cr * alpha + r * (255 - alpha) + 127) / 255;
    const unsigned ng = (cg * alpha + g * (255 - alpha) + 127) / 255;
    const unsigned nb = (cb * alpha + b * (255 - alpha) + 127) / 255;
    return static_cast<Pixel>((nr << 11) | (ng << 5) | nb);
}

}  // namespace varnok
