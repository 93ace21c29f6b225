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
    if (t.spd == 0) return;
    const Displacement d = motion(t.ang, t.spd);
    t.x += d.x;
    t.y += d.y;
    if (!(t.x >= arena::tankMinX)) t.x = arena::tankMinX;
    if (t.x > arena::tankMaxX) t.x = arena::tankMaxX;
    if (!(t.y >= arena::tankMinY)) t.y = arena::tankMinY;
    if (t.y > arena::tankMaxY) t.y = arena::tankMaxY;
}

// A shell whose position is not inside the limits (NaN included) is gone.
void moveShell(Shell& s, std::int32_t power) {
    if (!(s.x > 0)) return;
    const std::int64_t speed = 2 * std::int64_t{step} * (std::int64_t{power} + 1);
    const Displacement d = motion(s.ang, clampToInt32(speed));
    s.x += d.x;
    s.y += d.y;
    if (!(s.x >= arena::shellMinX && s.y >= arena::shellMinY && s.x <= arena::shellMaxX &&
          s.y <= arena::shellMaxY))
        s.x = 0;
}

namespace {

void moveShell(MatchState& st, int n) {
    moveShell(st.shell(n), st.player(n).power);
}

}  // namespace

void moveStep(MatchState& st, SoundOut& sound, Random& rnd, Pairing* pairing) {
    const bool paired = pairing != nullptr && pairing->paired();
    if (paired) numberOwnShot(st, *pairing);
    moveTank(st.player(1));
    moveTank(st.player(2));
    moveShell(st, 1);
    moveShell(st, 2);
    collisions(st, sound, rnd, pairing);
    if (paired) followOther(st, *pairing);
    std::int64_t spin = std::int64_t{st.spin} + step;
    if (spin > 128) spin -= 256;
    st.spin = clampToInt32(spin);
}

void firstValues(MatchState& st, Random& rnd) {
    Tank& p1 = st.player(1);
    Tank& p2 = st.player(2);
    p1.ang = 96;
    p2.ang = -32;
    p1.score = p2.score = 0;
    p1.life = p2.life = 100;
    placeWeaponBonus(st, rnd);
    placeRepairBonus(st, rnd);
    p1.x = 30;
    p1.y = 130;
    p2.x = 610;
    p2.y = 450;
    st.shell(1).x = 0;
    st.shell(2).x = 0;
    st.spin = 0;
}

}  // namespace varnok
