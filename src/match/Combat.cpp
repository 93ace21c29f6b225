#include "match/Combat.h"

#include "match/Geometry.h"
#include "match/Rounding.h"
#include "match/Saturate.h"

namespace varnok {

namespace {

constexpr std::int32_t hitDistance = 14;     // a shell hits below this
constexpr std::int32_t ramDistance = 12;     // the tanks ram below this
constexpr std::int32_t pickUpDistance = 16;  // a bonus is taken at this or less
constexpr std::int32_t hitDamage = 10;
constexpr std::int32_t repairAmount = 50;

std::int32_t distTo(const Tank& t, double x, double y) {
    return dist(roundHalfEven(t.x), roundHalfEven(t.y), roundHalfEven(x), roundHalfEven(y));
}

}  // namespace

// Shell of `shooter` against tank `target`. In a paired game the target's machine decides
// the hit and names the shot that struck; the shooter's machine only takes its shell out of
// flight where it sees the hit (its sound plays once for that shot).
void shellHit(MatchState& st, SoundOut& sound, Random& rnd, Pairing* pairing, int shooter,
              int target) {
    Shell& shell = st.shell(shooter);
    Tank& tank = st.player(target);
    if (shell.x == 0 || !tank.shown || distTo(tank, shell.x, shell.y) >= hitDistance) return;
    if (pairing != nullptr && target != pairing->own) {
        shell.x = 0;
        sound.play(soundGoal);
        pairing->ownShotSounded = pairing->ownShot;
        return;
    }
    if (pairing != nullptr) pairing->struckBy = pairing->otherShot;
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

namespace {

// In a paired game each machine starts only its own tank again.
void ram(MatchState& st, SoundOut& sound, Random& rnd, const Pairing* pairing) {
    const Tank& t2 = st.player(2);
    if (!st.player(1).shown || !t2.shown) return;
    if (distTo(st.player(1), t2.x, t2.y) >= ramDistance) return;
    sound.play(soundDie);
    if (pairing != nullptr) {
        respawn(st, pairing->own, rnd);
        return;
    }
    respawn(st, 1, rnd);
    respawn(st, 2, rnd);
}

// What tank n does with a bonus on this machine. In a paired game a machine tests only its
// own tank; the joining machine takes each placement once (`taken` remembers it) and leaves
// placing it anew to the hosting machine.
enum class Taking { none, takeAndPlace, takeOnly };

Taking taking(const MatchState& st, const Pairing* pairing, int n, BonusPlace bonus,
              Pairing::Placement* taken) {
    if (pairing != nullptr && n != pairing->own) return Taking::none;
    if (pairing != nullptr && !pairing->hosting && !pairing->bonusesKnown) return Taking::none;
    if (!liesOnBonus(st.player(n), bonus)) return Taking::none;
    if (pairing == nullptr || pairing->hosting) return Taking::takeAndPlace;
    if (taken->active && taken->x == bonus.x && taken->y == bonus.y) return Taking::none;
    *taken = {true, bonus.x, bonus.y};
    return Taking::takeOnly;
}

void takeWeaponBonus(MatchState& st, SoundOut& sound, Random& rnd, Pairing* pairing, int n) {
    const Taking t =
        taking(st, pairing, n, st.weaponBonus, pairing ? &pairing->weaponTaken : nullptr);
    if (t == Taking::none) return;
    st.player(n).power = 1;
    sound.play(soundGoal);
    if (t == Taking::takeAndPlace) placeWeaponBonus(st, rnd);
}

void takeRepairBonus(MatchState& st, SoundOut& sound, Random& rnd, Pairing* pairing, int n) {
    const Taking t =
        taking(st, pairing, n, st.repairBonus, pairing ? &pairing->repairTaken : nullptr);
    if (t == Taking::none) return;
    // No upper limit on life.
    st.player(n).life = addSat(st.player(n).life, repairAmount);
    sound.play(soundGoal);
    if (t == Taking::takeAndPlace) placeRepairBonus(st, rnd);
}

}  // namespace

bool liesOnBonus(const Tank& tank, BonusPlace bonus) {
    return dist(roundHalfEven(tank.x), roundHalfEven(tank.y), bonus.x, bonus.y) <= pickUpDistance;
}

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
