#include "match/Combat.h"

#include "match/Geometry.h"
#include "match/Rounding.h"
#include "match/Saturate.h"

namespace varnok {

namespace {

constexpr std::int32_t hitDistance = 14;  // a shell hits below this
constexpr std::int32_t ramDistance = 12;  // the tanks ram below this
constexpr std::int32_t hitDamage = 10;
constexpr std::int32_t repairAmount = 50;

std::int32_t distTo(const Tank& t, double x, double y) {
    return dist(roundHalfEven(t.x), roundHalfEven(t.y), roundHalfEven(x), roundHalfEven(y));
}

std::int32_t distToBonus(const Tank& t, std::int32_t bx, std::int32_t by) {
    return dist(roundHalfEven(t.x), roundHalfEven(t.y), bx, by);
}

// Shell of `shooter` against tank `target`. In a paired game the target's machine decides
// the hit; the shooter's machine only takes its shell out of flight where it sees the hit.
void shellHit(MatchState& st, SoundOut& sound, Random& rnd, Pairing* pairing, int shooter,
              int target) {
    Shell& shell = st.shell(shooter);
    Tank& tank = st.player(target);
    if (shell.x == 0 || distTo(tank, shell.x, shell.y) >= hitDistance) return;
    if (pairing != nullptr && target != pairing->own) {
        shell.x = 0;
        sound.play(soundGoal);
        return;
    }
    if (pairing != nullptr) pairing->spent = {true, shell.x, shell.y, shell.ang};
    shell.x = 0;
    tank.life = addSat(tank.life, -hitDamage);
    sound.play(soundGoal);
    if (tank.life >= 1) return;
    respawn(st, target, rnd);
    tank.ang = 0;
    Tank& winner = st.player(shooter);
    winner.score = addSat(winner.score, 1);
    tank.life = 100;
    tank.power = 0;
    sound.play(soundDie);
}

// In a paired game each machine starts only its own tank again.
void ram(MatchState& st, SoundOut& sound, Random& rnd, const Pairing* pairing) {
    const Tank& t2 = st.player(2);
    if (distTo(st.player(1), t2.x, t2.y) >= ramDistance) return;
    sound.play(soundDie);
    if (pairing != nullptr) {
        respawn(st, pairing->own, rnd);
        return;
    }
    respawn(st, 1, rnd);
    respawn(st, 2, rnd);
}

// Whether tank n takes the bonus at (bx, by) on this machine. In a paired game a machine
// tests only its own tank; the joining machine takes each placement once and leaves the
// new placement to the hosting machine (`place` false).
bool takes(const MatchState& st, Pairing* pairing, int n, std::int32_t bx, std::int32_t by,
           Pairing::Placement Pairing::*taken, bool& place) {
    place = true;
    if (pairing != nullptr && n != pairing->own) return false;
    if (pairing != nullptr && !pairing->hosting && !pairing->bonusesKnown) return false;
    if (distToBonus(st.player(n), bx, by) > pickUpDistance) return false;
    if (pairing == nullptr || pairing->hosting) return true;
    Pairing::Placement& p = pairing->*taken;
    place = false;
    if (p.active && p.x == bx && p.y == by) return false;
    p = {true, bx, by};
    return true;
}

void takeWeaponBonus(MatchState& st, SoundOut& sound, Random& rnd, Pairing* pairing, int n) {
    bool place = true;
    if (!takes(st, pairing, n, st.weaponBonus.x, st.weaponBonus.y, &Pairing::weaponTaken, place))
        return;
    st.player(n).power = 1;
    sound.play(soundGoal);
    if (place) placeWeaponBonus(st, rnd);
}

void takeRepairBonus(MatchState& st, SoundOut& sound, Random& rnd, Pairing* pairing, int n) {
    bool place = true;
    if (!takes(st, pairing, n, st.repairBonus.x, st.repairBonus.y, &Pairing::repairTaken, place))
        return;
    // No upper limit on life.
    st.player(n).life = addSat(st.player(n).life, repairAmount);
    sound.play(soundGoal);
    if (place) placeRepairBonus(st, rnd);
}

}  // namespace

void fire(MatchState& st, SoundOut& sound, int n) {
    Shell& shell = st.shell(n);
    if (shell.x > 0) return;
    sound.play(soundFire);
    const Tank& tank = st.player(n);
    shell.x = tank.x;
    shell.y = tank.y;
    shell.ang = tank.ang;
}

void collisions(MatchState& st, SoundOut& sound, Random& rnd, Pairing* pairing) {
    if (pairing != nullptr && !pairing->paired()) pairing = nullptr;
    shellHit(st, sound, rnd, pairing, 2, 1);
    shellHit(st, sound, rnd, pairing, 1, 2);
    ram(st, sound, rnd, pairing);
    takeWeaponBonus(st, sound, rnd, pairing, 1);
    takeRepairBonus(st, sound, rnd, pairing, 1);
    takeWeaponBonus(st, sound, rnd, pairing, 2);
    takeRepairBonus(st, sound, rnd, pairing, 2);
}

}  // namespace varnok
