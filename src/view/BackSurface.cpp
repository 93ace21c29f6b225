#include "view/BackSurface.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnok {

namespace {

struct Turn {
    double cos = 1;
    double sin = 0;
};

// One table for the 256 headings, so the same angle always yields the same pixels, with the
// quarter turns exact so upright and sideways sprites are not smeared by rounding.
const std::array<Turn, 256>& turnTable() {
    static const std::array<Turn, 256> table = [] {
        std::array<Turn, 256> t{};
        for (int a = 0; a < 256; ++a) {
            const double theta = 2.0 * std::numbers::pi * a / 256.0;
            t[static_cast<std::size_t>(a)] = {std::cos(theta), std::sin(theta)};
        }
        t[0] = {1, 0};
        t[64] = {0, 1};
        t[128] = {-1, 0};
        t[192] = {0, -1};
        return t;
    }();
    return table;
}

// Clamps a double to [lo, hi] before it becomes an int, so huge coordinates cannot overflow.
int clampToInt(double v, int lo, int hi) {
    if (!(v > lo)) return lo;  // also catches NaN
    if (v > hi) return hi;
    return static_cast<int>(v);
}

// Shrinks [from, to) to the destination columns whose centres map to picture coordinates in
// [lo, hi) along one picture axis, widened by a column either side against rounding.
void narrowSpan(int& from, int& to, int x, double v, const Turn& t, double offset, double scale,
                double perColumn, double lo, double hi, bool alongU) {
    if (from >= to) return;
    // Picture coordinate of the centre of column 0.
    const double u0 = 0.5 - x;
    const double at0 = alongU ? (u0 * t.cos + v * t.sin + offset) * scale
                              : (-u0 * t.sin + v * t.cos + offset) * scale;
    if (perColumn == 0) {
        if (!(at0 >= lo - 1e-9 && at0 < hi + 1e-9)) to = from;
        return;
    }
    double a = (lo - at0) / perColumn, b = (hi - at0) / perColumn;
    if (a > b) std::swap(a, b);
    from = std::max(from, clampToInt(std::floor(a) - 1, from, to));
    to = std::min(to, clampToInt(std::ceil(b) + 1, from, to));
}

// Turns are kept for sprites; a picture drawn larger is worked out each time.
constexpr double keptReach = 256;

// A picture whose pixel buffer does not match its size is treated as not loaded.
bool usable(const Picture& pic) {
    return pic.loaded() && pic.pixels.size() >= static_cast<std::size_t>(pic.width) * pic.height;
}

}  // namespace

void BackSurface::clipTo(const Box& box) {
    clip_ = {std::clamp(box.left, 0, width), std::clamp(box.top, 0, height),
             std::clamp(box.right, 0, width), std::clamp(box.bottom, 0, height)};
}

void BackSurface::fill(Pixel colour) {
    if (clip_ == Box{0, 0, width, height}) {
        pixels_.fill(colour);
        return;
    }
    for (int y = clip_.top; y < clip_.bottom; ++y) {
        std::fill(row(y) + clip_.left, row(y) + clip_.right, colour);
    }
}

void BackSurface::draw(const Picture& pic, int x, int y) {
    if (!usable(pic)) return;
    // 64-bit so that a position near the int limits cannot overflow when the size is added.
    const std::int64_t left = std::max<std::int64_t>(x, clip_.left);
    const std::int64_t top = std::max<std::int64_t>(y, clip_.top);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + pic.width, clip_.right);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + pic.height, clip_.bottom);
    if (left >= right || top >= bottom) return;

    for (std::int64_t dy = top; dy < bottom; ++dy) {
        const Pixel* src = &pic.pixels[static_cast<std::size_t>((dy - y) * pic.width + (left - x))];
        Pixel* dst = &pixels_[static_cast<std::size_t>(dy * width + left)];
        const std::int64_t n = right - left;
        if (!pic.transparent) {
            std::copy(src, src + n, dst);
            continue;
        }
        for (std::int64_t i = 0; i < n; ++i) {
            if (src[i] != pic.key) dst[i] = src[i];
        }
    }
}

void BackSurface::build(Turned& t, const Picture& pic, int w, int h, double cx, double cy,
                        int angle) {
    t.built = true;
    const Turn& turn = turnTable()[static_cast<std::size_t>(angle)];
    const double fw = w, fh = h;
    const double ox = cx * fw, oy = cy * fh;
    // Every destination pixel whose centre can map into the picture lies within the turning
    // point's distance to the farthest corner, and two columns or rows more against rounding.
    const double reach = std::hypot(std::max(ox, fw - ox), std::max(oy, fh - oy)) + 2;
    if (!(reach < keptReach + 2)) return;
    const int r = static_cast<int>(std::ceil(reach));
    const double sx = pic.width / fw, sy = pic.height / fh;
    for (int dy = -r; dy <= r; ++dy) {
        // The same sums as drawRotatedDirect's with the picture placed at (0, 0); a place of
        // whole pixels adds exactly to u and v, so the pixels only move with it.
        const double v = dy + 0.5;
        Turned::Row row{dy, 0, 0, t.pixels.size()};
        bool ended = false;
        for (int dx = -r; dx <= r; ++dx) {
            const double u = dx + 0.5;
            const double pu = (u * turn.cos + v * turn.sin + ox) * sx;
            const double pv = (-u * turn.sin + v * turn.cos + oy) * sy;
            if (!(pu >= 0 && pu < pic.width && pv >= 0 && pv < pic.height)) {
                if (row.to > row.from) ended = true;
                continue;
            }
            if (ended) return;  // a second run in one row: not kept (t.usable stays false)
            if (row.to == row.from) row.from = row.to = dx;
            const int ix = std::min(static_cast<int>(pu), pic.width - 1);
            const int iy = std::min(static_cast<int>(pv), pic.height - 1);
            t.pixels.push_back(pic.pixels[static_cast<std::size_t>(iy) * pic.width + ix]);
            row.to = dx + 1;
        }
        if (row.to > row.from) t.rows.push_back(row);
    }
    t.usable = true;
}

const BackSurface::Turned& BackSurface::turned(const Picture& pic, int w, int h, double cx,
                                               double cy, int angle) {
    TurnedSet* set = nullptr;
    for (const auto& s : turnedSets_) {
        const Picture& p = s->picture;
        if (s->w == w && s->h == h && s->cx == cx && s->cy == cy && p.width == pic.width &&
            p.height == pic.height && p.transparent == pic.transparent && p.key == pic.key &&
            p.pixels == pic.pixels) {
            set = s.get();
            break;
        }
    }
    if (set == nullptr) {
        // A handful of sprites is all a frame has; a surface drawing many other pictures
        // keeps only the latest few.
        constexpr std::size_t kept = 16;
        if (turnedSets_.size() >= kept) turnedSets_.erase(turnedSets_.begin());
        auto made = std::make_shared<TurnedSet>();
        made->picture = pic;
        made->w = w;
        made->h = h;
        made->cx = cx;
        made->cy = cy;
        set = made.get();
        turnedSets_.push_back(std::move(made));
    }
    Turned& t = set->angles[static_cast<std::size_t>(angle)];
    if (!t.built) build(t, pic, w, h, cx, cy, angle);
    return t;
}

void BackSurface::drawRotated(const Picture& pic, int x, int y, int w, int h, double cx, double cy,
                              std::int32_t angle) {
    if (!usable(pic) || w <= 0 || h <= 0) return;
    if (!std::isfinite(cx) || !std::isfinite(cy)) return;
    // Nothing to look up for a sprite wholly outside the clip box (most of a piecewise
    // redraw's sprites): every pixel it covers lies within `reach` of (x, y).
    const double fw = w, fh = h;
    const double reach =
        std::hypot(std::max(cx * fw, fw - cx * fw), std::max(cy * fh, fh - cy * fh));
    if (!(reach < keptReach)) {
        drawRotatedDirect(pic, x, y, w, h, cx, cy, angle);  // not kept: too large
        return;
    }
    const auto r = static_cast<std::int64_t>(std::ceil(reach)) + 2;
    if (std::int64_t{x} + r < clip_.left || std::int64_t{x} - r >= clip_.right ||
        std::int64_t{y} + r < clip_.top || std::int64_t{y} - r >= clip_.bottom)
        return;
    const int a = ((angle % 256) + 256) % 256;
    const Turned& t = turned(pic, w, h, cx, cy, a);
    if (!t.usable) {
        drawRotatedDirect(pic, x, y, w, h, cx, cy, angle);
        return;
    }
    const bool keyed = pic.transparent;
    const Pixel key = pic.key;
    for (const Turned::Row& row : t.rows) {
        const std::int64_t dy = std::int64_t{y} + row.y;
        if (dy < clip_.top || dy >= clip_.bottom) continue;
        const std::int64_t from = std::max<std::int64_t>(std::int64_t{x} + row.from, clip_.left);
        const std::int64_t to = std::min<std::int64_t>(std::int64_t{x} + row.to, clip_.right);
        if (from >= to) continue;
        const Pixel* src = &t.pixels[row.at + static_cast<std::size_t>(from - x - row.from)];
        Pixel* dst = &pixels_[static_cast<std::size_t>(dy) * width];
        for (std::int64_t dx = from; dx < to; ++dx) {
            const Pixel p = *src++;
            dst[dx] = (keyed && p == key) ? dst[dx] : p;
        }
    }
}

void BackSurface::drawRotatedDirect(const Picture& pic, int x, int y, int w, int h, double cx,
                                    double cy, std::int32_t angle) {
    if (!usable(pic) || w <= 0 || h <= 0) return;
    if (!std::isfinite(cx) || !std::isfinite(cy)) return;

    const Turn& t = turnTable()[static_cast<std::size_t>(((angle % 256) + 256) % 256)];
    const double fw = w, fh = h;
    const double ox = cx * fw, oy = cy * fh;  // turning point, measured from the top-left

    // Bounding box of the turned rectangle, clipped to the surface while still in doubles.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool first = true;
    for (const double u : {-ox, fw - ox}) {
        for (const double v : {-oy, fh - oy}) {
            const double px = x + u * t.cos - v * t.sin;
            const double py = y + u * t.sin + v * t.cos;
            if (first) {
                minX = maxX = px;
                minY = maxY = py;
                first = false;
            }
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    }
    const int x0 = clampToInt(std::floor(minX), clip_.left, clip_.right);
    const int x1 = clampToInt(std::ceil(maxX), clip_.left, clip_.right);
    const int y0 = clampToInt(std::floor(minY), clip_.top, clip_.bottom);
    const int y1 = clampToInt(std::ceil(maxY), clip_.top, clip_.bottom);
    if (x0 >= x1 || y0 >= y1) return;

    // Inverse mapping of each destination pixel centre into picture pixels:
    // u' = u cos + v sin, v' = -u sin + v cos, then scaled from w x h to the picture's size.
    const double sx = pic.width / fw, sy = pic.height / fh;
    const double du = t.cos * sx, dv = -t.sin * sy;  // change per destination column
    const Pixel* src = pic.pixels.data();
    const bool keyed = pic.transparent;
    for (int dy = y0; dy < y1; ++dy) {
        const double v = dy + 0.5 - y;
        Pixel* dst = &pixels_[static_cast<std::size_t>(dy) * width];
        // Narrow the row to the columns whose centres can map into the picture; the exact
        // test below still decides each pixel, this only skips the empty corners of the box.
        int from = x0, to = x1;
        narrowSpan(from, to, x, v, t, ox, sx, du, 0, pic.width, true);
        narrowSpan(from, to, x, v, t, oy, sy, dv, 0, pic.height, false);
        for (int dx = from; dx < to; ++dx) {
            const double u = dx + 0.5 - x;
            const double pu = (u * t.cos + v * t.sin + ox) * sx;
            const double pv = (-u * t.sin + v * t.cos + oy) * sy;
            if (!(pu >= 0 && pu < pic.width && pv >= 0 && pv < pic.height)) continue;
            const int ix = std::min(static_cast<int>(pu), pic.width - 1);
            const int iy = std::min(static_cast<int>(pv), pic.height - 1);
            const Pixel p = src[static_cast<std::size_t>(iy) * pic.width + ix];
            // Written as a select: key pixels are scattered, a branch would mispredict.
            dst[dx] = (keyed && p == pic.key) ? dst[dx] : p;
        }
    }
}

}  // namespace varnok
