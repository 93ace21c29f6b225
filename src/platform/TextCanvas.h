#pragma once
// Texts on the back surface with the embedded sans-serif face; only the glyphs are painted.

#include <memory>
#include <string_view>

#include "view/TextOut.h"

namespace varnok {

class TextCanvas : public TextOut {
  public:
    TextCanvas();
    ~TextCanvas() override;
    TextCanvas(const TextCanvas&) = delete;
    TextCanvas& operator=(const TextCanvas&) = delete;

    // Loads the embedded face; throws StartError when the font library fails.
    void init();
    // Rendered strings are cached; a size other than 8 or 12 points writes nothing.
    void write(Pixel* pixels, int width, int height, int x, int y, std::string_view latin1,
               Rgb colour, int points) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnok
