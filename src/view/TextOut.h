#pragma once
// Where a frame's texts go: the view says what and where, the text canvas draws the glyphs.

#include <cstdint>
#include <string_view>
#include <vector>

#include "view/Pixels.h"

namespace varnok {

class TextOut {
  public:
    virtual ~TextOut() = default;
    // Writes single-byte (Latin-1) text with its top-left corner at (x, y) into a picture of
    // width x height pixels stored row by row, at the given size in points at 96 dots per
    // inch; clipped to the picture.
    virtual void write(Pixel* pixels, int width, int height, int x, int y, std::string_view latin1,
                       Rgb colour, int points) = 0;
};

// Glyph coverage of one rendered string, independent of its colour: 0 clear, 255 solid.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;  // row by row
};

// The coverage of glyphs rendered as 32-bit 0xAARRGGBB pixels in native byte order: their
// alpha bytes. Rows start at `rows`, each next one `pitch` bytes further; nothing for a size
// or pitch that cannot hold them.
Coverage coverageFromArgb(const unsigned char* rows, int width, int height, int pitch);

// Paints `colour` through the coverage, its top-left corner at (x, y), into a picture of
// width x height pixels stored row by row; clipped. Only the glyphs are painted: a clear
// pixel leaves what is under it.
void paintCoverage(Pixel* pixels, int width, int height, int x, int y, const Coverage& coverage,
                   Rgb colour);

}  // namespace varnok
