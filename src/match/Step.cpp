#include "match/Step.h"

#include <cstdint>

#include "match/ArenaBounds.h"
#include "match/Combat.h"
#include "match/Geometry.h"
#include "match/Remote.h"
#include "match/Saturate.h"

namespace varnok {

// The tests are written as "not inside" so that a NaN coordinate (only a peer can send one)
// is pulled back into the arena like any other stray value instead of staying NaN.
void moveTank(Tank& t) {
    if (t.speed == 0) return;
    const Displacement d = motion(t.heading, t.speed);
    t.x += d.x;
    t.y += d.y;
    if (!(t.x >= arena::tankMinX)) t.x = arena::tankMinX;
    if (t.x > arena::tankMaxX) t.x = arena::tankMaxX;
    if (!(t.y >= arena::tankMinY)) t.y = arena::tankMinY;
    if (t.y > arena::tankMaxY) t.y = arena::tankMaxY;
}

// A shell whose position is not inside the limits (NaN included) is gone.
void moveShell(Shell& s, std::int32_t hasWeaponBonus) {
    if (!(s.x > 0)) return;
    const std::int64_t speed = 2 * std::int64_t{step} * (std::int64_t{hasWeaponBonus} + 1);
    const Displacement d = motion(s.heading, clampToInt32(speed));
    s.x += d.x;
    s.y += d.y;
    if (!(s.x >= arena::shellMinX && s.y >= arena::shellMinY && s.x <= arena::shellMaxX &&
          s.y <= arena::shellMaxY))
        s.x = 0;
}

namespace {

void moveShell(MatchState& match, int n) {
    moveShell(match.shell(n), match.player(n).hasWeaponBonus);
}

}  // namespace

void moveStep(MatchState& match, SoundOut& sound, Random& rnd, Pairing* pairing) {
    const bool paired = pairing != nullptr && pairing->paired();
    if (paired) numberOwnShot(match, *pairing);
    // Only a paired machine draws a shell apart from its flight.
    if (!paired) match.shell(1).apart = match.shell(2).apart = false;
    moveTank(match.player(1));
    moveTank(match.player(2));
    moveShell(match, 1);
    moveShell(match, 2);
    collisions(match, sound, rnd, pairing);
    if (paired) followOther(match, *pairing);
    std::int64_t spin = std::int64_t{match.spin} + step;
    if (spin > 128) spin -= 256;
    match.spin = clampToInt32(spin);
}

void firstValues(MatchState& match, Random& rnd) {
    Tank& p1 = match.player(1);
    Tank& p2 = match.player(2);
    p1.heading = 96;
    p2.heading = -32;
    p1.score = p2.score = 0;
    p1.life = p2.life = 100;
    placeWeaponBonus(match, rnd);
    placeRepairBonus(match, rnd);
    p1.x = 30;
    p1.y = 130;
    p2.x = 610;
    p2.y = 450;
    match.shell(1).x = 0;
    match.shell(2).x = 0;
    match.spin = 0;
}

}  // namespace varnok
