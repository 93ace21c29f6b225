#include "match/Geometry.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "match/ArenaBounds.h"
#include "match/Rounding.h"
#include "match/Saturate.h"

namespace varnok {

Displacement motion(std::int32_t a, std::int32_t s) {
    const std::int64_t o = a < 0 ? -64 : 64;
    const double r = static_cast<double>(a - o) * std::numbers::pi / 128;
    double vx = std::fabs(std::cos(r));
    double vy = std::fabs(std::sin(r));
    if (a < -64) {
        vx = -vx;
    } else if (a < 0) {
        vx = -vx;
        vy = -vy;
    } else if (a < 64) {
        vy = -vy;
    }
    return {vx * s, vy * s};
}

std::int32_t heading(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Differences taken in double: exact for every pair of 32-bit values, never overflowing.
    const double dx = (static_cast<double>(x2) - x1) / 100;
    const double dy = (static_cast<double>(y2) - y1) / 100;
    if (dx == 0) return dy > 0 ? 128 : 0;
    const std::int32_t base = roundHalfEven(std::atan(dy / dx) * 128 / std::numbers::pi);
    return dx > 0 ? base + 64 : base - 64;
}

std::int32_t dist(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Squares summed in unsigned 64-bit: the same as 32-bit for every arena distance, but
    // far-off points (a peer's huge coordinates) cannot overflow; the sum saturates.
    const auto absDiff = [](std::int32_t a, std::int32_t b) {
        const std::int64_t d = static_cast<std::int64_t>(b) - a;
        return static_cast<std::uint64_t>(d < 0 ? -d : d);
    };
    const std::uint64_t dx = absDiff(x1, x2);
    const std::uint64_t dy = absDiff(y1, y2);
    const std::uint64_t sx = dx * dx;  // below 2^64: each difference is below 2^32
    const std::uint64_t sy = dy * dy;
    const std::uint64_t sum = sx > std::numeric_limits<std::uint64_t>::max() - sy
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : sx + sy;
    return roundHalfEven(std::sqrt(static_cast<double>(sum)));
}

std::int32_t iabs(std::int32_t v) {
    // The one value without a 32-bit opposite saturates.
    if (v == std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::max();
    return v < 0 ? -v : v;
}

void turn(MatchState& match, int n, std::int32_t d) {
    std::int32_t& heading = match.player(n).heading;
    std::int64_t a = static_cast<std::int64_t>(heading) + d;
    if (a > 128) a -= 256;
    if (a < -128) a += 256;
    heading = clampToInt32(a);
}

namespace {

// random(n) + base as a whole number; the sum is taken wide in case a generator misbehaves.
std::int32_t drawFrom(Random& rnd, std::int32_t n, std::int32_t base) {
    return addSat(rnd.random(n), base);
}

// Placement box of bonuses and new tanks.
using arena::placeX0;
using arena::placeXn;
using arena::placeY0;
using arena::placeYn;
constexpr std::int32_t leastSpacing = 150;
// With a sound generator a try fails with a chance below one in three, so this bound is never
// reached; it only keeps a broken or scripted generator from hanging the step.
constexpr int maxPlacementTries = 10000;

void place(Tank& tank, const Tank& other, Random& rnd) {
    const std::int32_t ox = roundHalfEven(other.x);
    const std::int32_t oy = roundHalfEven(other.y);
    for (int i = 0; i < maxPlacementTries; ++i) {
        tank.x = drawFrom(rnd, placeXn, placeX0);
        tank.y = drawFrom(rnd, placeYn, placeY0);
        if (dist(ox, oy, roundHalfEven(tank.x), roundHalfEven(tank.y)) > leastSpacing) return;
    }
    // Every point of the plane lies more than 150 from the farthest corner of the box.
    const std::int32_t cx = ox < placeX0 + (placeXn - 1) / 2 ? placeX0 + placeXn - 1 : placeX0;
    const std::int32_t cy = oy < placeY0 + (placeYn - 1) / 2 ? placeY0 + placeYn - 1 : placeY0;
    tank.x = cx;
    tank.y = cy;
}

}  // namespace

void placeWeaponBonus(MatchState& match, Random& rnd) {
    match.weaponBonus.x = drawFrom(rnd, placeXn, placeX0);
    match.weaponBonus.y = drawFrom(rnd, placeYn, placeY0);
}

void placeRepairBonus(MatchState& match, Random& rnd) {
    match.repairBonus.x = drawFrom(rnd, placeXn, placeX0);
    match.repairBonus.y = drawFrom(rnd, placeYn, placeY0);
}

void respawn(MatchState& match, int n, Random& rnd) {
    place(match.player(n), match.player(3 - n), rnd);
}

}  // namespace varnok
