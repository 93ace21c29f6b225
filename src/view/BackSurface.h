#pragma once
// The 640 x 480 RGB565 back surface on which every frame is drawn.

#include <array>
#include <cstdint>

#include "match/ArenaBounds.h"
#include "view/Pixels.h"

namespace varnok {

class BackSurface {
  public:
    static constexpr int width = arena::width;
    static constexpr int height = arena::height;

    void fill(Pixel colour);
    // Unturned copy with the top-left pixel at (x, y); key pixels skipped; clipped.
    void draw(const Picture& pic, int x, int y);
    // Scaled to w x h and turned by angle (256 to a turn, modulo 256, clockwise) about
    // (cx * w, cy * h), which lands on (x, y); nearest picture pixel; key pixels skipped;
    // clipped; nothing for w or h of 0.
    void drawRotated(const Picture& pic, int x, int y, int w, int h, double cx, double cy,
                     std::int32_t angle);

    Pixel at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width + x]; }
    Pixel* row(int y) { return &pixels_[static_cast<std::size_t>(y) * width]; }
    Pixel* data() { return pixels_.data(); }
    const Pixel* data() const { return pixels_.data(); }

  private:
    std::array<Pixel, width * height> pixels_{};
};

}  // namespace varnok
