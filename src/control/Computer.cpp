#include "control/Computer.h"

#include <cstdint>

#include "match/Combat.h"
#include "match/Geometry.h"
#include "match/Rounding.h"
#include "match/Saturate.h"

namespace varnok {

namespace {

constexpr std::int32_t aimTolerance = 12;  // fire when the plain aim difference is below this
constexpr std::int32_t weaponBias = 50;    // the weapon bonus looks this much nearer
constexpr std::int32_t repairBias = 35;    // and the repair bonus this much
constexpr std::int32_t haveWeapon = 2000;  // beyond every arena distance
constexpr std::int32_t nearBonus = 35;     // biased distance below which it may stop to turn
constexpr std::int64_t turnPerTick = 4;    // a fixed turn, not tied to step

// Absolute value of a 64-bit difference of two 32-bit values: cannot overflow.
std::int64_t wideAbs(std::int64_t v) {
    return v < 0 ? -v : v;
}

// Turns n by 4 toward t, the shorter way; the second test looks at what the first left.
// The differences are plain (not reduced), taken wide so that any stored heading is safe.
std::int32_t turnToward(std::int32_t heading, std::int32_t t) {
    std::int64_t n = heading;
    if (n - t < 0) n = n - t <= -128 ? n - turnPerTick : n + turnPerTick;
    if (n - t > 0) n = n - t >= 128 ? n + turnPerTick : n - turnPerTick;
    if (n < -128) n += 256;
    if (n > 128) n -= 256;
    return clampToInt32(n);
}

void decide(MatchState& match, std::int32_t level, SoundOut& sound, int me, int enemy) {
    Tank& p = match.player(me);
    const Tank& e = match.player(enemy);
    const std::int32_t x = roundHalfEven(p.x), y = roundHalfEven(p.y);
    const std::int32_t ex = roundHalfEven(e.x), ey = roundHalfEven(e.y);

    p.speed = step;

    // The plain difference: a heading of 127 against an aim of -127 does not fire.
    const std::int32_t aim = heading(x, y, ex, ey);
    if (wideAbs(std::int64_t{aim} - p.heading) < aimTolerance) fire(match, sound, me);

    const std::int32_t weapon =
        p.hasWeaponBonus == 1 ? haveWeapon
                              : dist(x, y, match.weaponBonus.x, match.weaponBonus.y) - weaponBias;
    const std::int32_t repair = dist(x, y, match.repairBonus.x, match.repairBonus.y) - repairBias;
    const std::int32_t toEnemy = dist(ex, ey, x, y);

    // Ties go to the earlier of weapon, repair, enemy.
    enum class Target { weapon, repair, enemy } target = Target::weapon;
    std::int32_t best = weapon;
    if (repair < best) {
        target = Target::repair;
        best = repair;
    }
    if (toEnemy < best) target = Target::enemy;

    std::int32_t t;
    if (target == Target::enemy) {
        const std::int64_t divisor = wideAbs(std::int64_t{p.hasWeaponBonus} - 1) * 10 + 1;
        const std::int64_t stop = std::int64_t{roundHalfEven(60.0 / static_cast<double>(divisor))} +
                                  10 * std::int64_t{level};
        if (toEnemy < stop) p.speed = 0;
        t = heading(x, y, ex, ey);
    } else {
        const bool weaponTarget = target == Target::weapon;
        const std::int32_t bx = weaponTarget ? match.weaponBonus.x : match.repairBonus.x;
        const std::int32_t by = weaponTarget ? match.weaponBonus.y : match.repairBonus.y;
        t = heading(x, y, bx, by);
        // Close to the bonus and facing away from it: turn on the spot.
        if (best < nearBonus && wideAbs(std::int64_t{p.heading} - t) > 2 * step) p.speed = 0;
    }
    p.heading = turnToward(p.heading, t);
}

}  // namespace

void computerTick(MatchState& match, std::int32_t level, SoundOut& sound) {
    if (match.player(1).human && match.player(2).human) return;
    if (!match.player(1).human) decide(match, level, sound, 1, 2);
    if (!match.player(2).human) decide(match, level, sound, 2, 1);
}

std::int32_t computerLevelFor(std::uint32_t intervalMs) {
    // intervalMs / 10 fits 32 bits for every interval, so the level cannot overflow.
    return 10 - roundHalfEven(intervalMs / 10.0);
}

}  // namespace varnok
