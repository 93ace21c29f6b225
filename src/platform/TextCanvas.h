#pragma once
// Texts on the back surface with the embedded sans-serif face; only the glyphs are painted.

#include <memory>
#include <string>
#include <string_view>

#include "platform/Pixels.h"

namespace varnok {

class TextCanvas {
  public:
    TextCanvas();
    ~TextCanvas();
    TextCanvas(const TextCanvas&) = delete;
    TextCanvas& operator=(const TextCanvas&) = delete;

    // Loads the embedded face; false with a message when the font library fails.
    bool init(std::string& error);
    // Writes single-byte (Latin-1) text with its top-left corner at (x, y) into a picture of
    // width x height pixels stored row by row, at the given size in points at 96 dots per
    // inch; clipped to the picture. Rendered strings are cached.
    void write(Pixel* pixels, int width, int height, int x, int y, std::string_view latin1,
               Rgb colour, int points);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnok
