#pragma once
// The 640 x 480 RGB565 back surface on which every frame is drawn.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "match/ArenaBounds.h"
#include "view/Pixels.h"

namespace varnok {

// A rectangle of the surface: columns left .. right - 1, rows top .. bottom - 1.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
    bool operator==(const Box&) const = default;
};

class BackSurface {
  public:
    static constexpr int width = arena::width;
    static constexpr int height = arena::height;

    // Drawing touches only the pixels inside the clip box (at first the whole surface), and
    // touches them exactly as it would without it, so a frame can be redrawn piecewise.
    void clipTo(const Box& box);
    void unclip() { clip_ = {0, 0, width, height}; }

    // Fills the clip box.
    void fill(Pixel colour);
    // Unturned copy with the top-left pixel at (x, y); key pixels skipped; clipped.
    void draw(const Picture& pic, int x, int y);
    // Scaled to w x h and turned by angle (256 to a turn, modulo 256, clockwise) about
    // (cx * w, cy * h), which lands on (x, y); nearest picture pixel; key pixels skipped;
    // clipped; nothing for w or h of 0.
    // The turned pixels of each picture and angle are worked out once and kept, since the
    // same sprites are drawn at the same few angles frame after frame; the result is
    // drawRotatedDirect's, pixel for pixel.
    void drawRotated(const Picture& pic, int x, int y, int w, int h, double cx, double cy,
                     std::int32_t angle);
    // The same worked out pixel by pixel each time.
    void drawRotatedDirect(const Picture& pic, int x, int y, int w, int h, double cx, double cy,
                           std::int32_t angle);

    Pixel at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width + x]; }
    Pixel* row(int y) { return &pixels_[static_cast<std::size_t>(y) * width]; }
    Pixel* data() { return pixels_.data(); }
    const Pixel* data() const { return pixels_.data(); }

  private:
    // One picture at one angle, placed at (0, 0): for each row it covers, the run of columns
    // that the picture lands on and the picture's pixel at each.
    struct Turned {
        struct Row {
            int y = 0;
            int from = 0;
            int to = 0;
            std::size_t at = 0;  // the row's first pixel in `pixels`
        };
        std::vector<Row> rows;
        std::vector<Pixel> pixels;
        bool built = false;
        bool usable = false;  // false: some row's pixels are no single run; drawn directly
    };
    // A picture's turned forms, beside the picture and sizes they were made from.
    struct TurnedSet {
        Picture picture;
        int w = 0;
        int h = 0;
        double cx = 0;
        double cy = 0;
        std::array<Turned, 256> angles;
    };
    const Turned& turned(const Picture& pic, int w, int h, double cx, double cy, int angle);
    static void build(Turned& t, const Picture& pic, int w, int h, double cx, double cy, int angle);

    std::array<Pixel, width * height> pixels_{};
    Box clip_{0, 0, width, height};
    std::vector<std::shared_ptr<TurnedSet>> turnedSets_;  // a copy of the surface shares them
};

}  // namespace varnok
