/*
 * Keeps the alpha bytes of a rendered string as coverage, then paints a colour through them into
 * an RGB565 picture. The coverage holds no colour, so one rendering can be painted in several.
 */
#include "view/TextOut.h"

#include <algorithm>
#include <cstring>

namespace varnok {

Coverage coverageFromArgb(const unsigned char* rows, int width, int height, int pitch) {
    Coverage cov;
    if (rows == nullptr || width <= 0 || height <= 0 || pitch / 4 < width) return cov;
    cov.width = width;
    cov.height = height;
    cov.alpha.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rows + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = 0;
            std::memcpy(&c, row + static_cast<std::size_t>(x) * 4, sizeof c);
            cov.alpha[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(c >> 24);
        }
    }
    return cov;
}

void paintCoverage(Pixel* pixels, int width, int height, int x, int y, const Coverage& coverage,
                   Rgb colour) {
    // A hand-filled coverage may have fewer alpha bytes than its size claims; painting it would
    // read past their end.
    if (coverage.width <= 0 || coverage.height <= 0 ||
        coverage.alpha.size() < static_cast<std::size_t>(coverage.width) * coverage.height)
        return;
    // 64-bit so that a position near the int limits cannot overflow when the size is added.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    // With x = -3 and a coverage 10 wide, columns 0 to 6 are painted, starting from src[3]. A text
    // wholly outside gives right <= left or bottom <= top, and the loops do not run.
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + coverage.width, width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + coverage.height, height);
    const Pixel solid = rgb565(colour);
    for (std::int64_t dy = top; dy < bottom; ++dy) {
        Pixel* dst = pixels + dy * width;
        const std::uint8_t* src =
            &coverage.alpha[static_cast<std::size_t>((dy - y) * coverage.width)];
        for (std::int64_t dx = left; dx < right; ++dx) {
            const std::uint8_t a = src[dx - x];
            if (a == 0) continue;  // clear brush: only the glyphs are painted
            // blend() at 255 would give the same pixel; solid only saves the mixing.
            dst[dx] = a == 255 ? solid : blend(dst[dx], colour, a);
        }
    }
}

}  // namespace varnok
