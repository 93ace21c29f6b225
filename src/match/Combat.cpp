#include "match/Combat.h"

#include "match/Geometry.h"
#include "match/Remote.h"
#include "match/Rounding.h"
#include "match/Saturate.h"

namespace varnok {

namespace {

constexpr std::int32_t pickUpDistance = 16;  // a bonus is taken at this or less
constexpr std::int32_t repairAmount = 50;

std::int32_t distTo(const Tank& t, double x, double y) {
    return dist(roundHalfEven(t.x), roundHalfEven(t.y), roundHalfEven(x), roundHalfEven(y));
}

}  // namespace

// Shell of `shooter` against tank `target`. In a paired game the target's machine decides
// the hit and names the shot that struck; the shooter's machine holds its shell where it
// meets the other tank's drawn copy until that verdict comes (watchOwnShell).
void shellHit(MatchState& match, SoundOut& sound, Random& rnd, Pairing* pairing, int shooter,
              int target) {
    if (pairing != nullptr && target != pairing->own) {
        watchOwnShell(match, *pairing);
        return;
    }
    Shell& shell = match.shell(shooter);
    Tank& tank = match.player(target);
    if (shell.x == 0 || !tank.shown || distTo(tank, shell.x, shell.y) >= hitDistance) return;
    if (pairing != nullptr) pairing->struckBy = pairing->otherShot;
    shell.x = 0;
    tank.life = addSat(tank.life, -hitDamage);
    sound.play(soundGoal);
    if (tank.life >= 1) return;
    respawn(match, target, rnd);
    tank.heading = 0;
    Tank& winner = match.player(shooter);
    winner.score = addSat(winner.score, 1);
    tank.life = 100;
    tank.hasWeaponBonus = 0;
    sound.play(soundDie);
}

namespace {

// In a paired game each machine starts only its own tank again.
void ram(MatchState& match, SoundOut& sound, Random& rnd, const Pairing* pairing) {
    const Tank& t2 = match.player(2);
    if (!match.player(1).shown || !t2.shown) return;
    if (distTo(match.player(1), t2.x, t2.y) >= ramDistance) return;
    sound.play(soundDie);
    if (pairing != nullptr) {
        respawn(match, pairing->own, rnd);
        return;
    }
    respawn(match, 1, rnd);
    respawn(match, 2, rnd);
}

// What tank n does with a bonus on this machine. In a paired game a machine tests only its
// own tank; the joining machine takes each placement once (`taken` remembers it) and leaves
// placing it anew to the hosting machine.
enum class Taking { none, takeAndPlace, takeOnly };

Taking taking(const MatchState& match, const Pairing* pairing, int n, BonusPlace bonus,
              Pairing::Placement* taken) {
    if (pairing != nullptr && n != pairing->own) return Taking::none;
    if (pairing != nullptr && !pairing->hosting && !pairing->bonusesKnown) return Taking::none;
    if (!liesOnBonus(match.player(n), bonus)) return Taking::none;
    if (pairing == nullptr || pairing->hosting) return Taking::takeAndPlace;
    if (taken->active && taken->x == bonus.x && taken->y == bonus.y) return Taking::none;
    *taken = {true, bonus.x, bonus.y};
    return Taking::takeOnly;
}

void takeWeaponBonus(MatchState& match, SoundOut& sound, Random& rnd, Pairing* pairing, int n) {
    const Taking t =
        taking(match, pairing, n, match.weaponBonus, pairing ? &pairing->weaponTaken : nullptr);
    if (t == Taking::none) return;
    match.player(n).hasWeaponBonus = 1;
    sound.play(soundGoal);
    if (t == Taking::takeAndPlace) placeWeaponBonus(match, rnd);
}

void takeRepairBonus(MatchState& match, SoundOut& sound, Random& rnd, Pairing* pairing, int n) {
    const Taking t =
        taking(match, pairing, n, match.repairBonus, pairing ? &pairing->repairTaken : nullptr);
    if (t == Taking::none) return;
    // No upper limit on life.
    match.player(n).life = addSat(match.player(n).life, repairAmount);
    sound.play(soundGoal);
    if (t == Taking::takeAndPlace) placeRepairBonus(match, rnd);
}

}  // namespace

bool liesOnBonus(const Tank& tank, BonusPlace bonus) {
    return dist(roundHalfEven(tank.x), roundHalfEven(tank.y), bonus.x, bonus.y) <= pickUpDistance;
}

void fire(MatchState& match, SoundOut& sound, int n) {
    Shell& shell = match.shell(n);
    // A shell still drawn (held for a verdict, or catching up) is still the one in flight.
    if (drawn(shell)) return;
    sound.play(soundFire);
    const Tank& tank = match.player(n);
    shell.x = tank.x;
    shell.y = tank.y;
    shell.heading = tank.heading;
}

void collisions(MatchState& match, SoundOut& sound, Random& rnd, Pairing* pairing) {
    if (pairing != nullptr && !pairing->paired()) pairing = nullptr;
    shellHit(match, sound, rnd, pairing, 2, 1);
    shellHit(match, sound, rnd, pairing, 1, 2);
    ram(match, sound, rnd, pairing);
    takeWeaponBonus(match, sound, rnd, pairing, 1);
    takeRepairBonus(match, sound, rnd, pairing, 1);
    takeWeaponBonus(match, sound, rnd, pairing, 2);
    takeRepairBonus(match, sound, rnd, pairing, 2);
}

}  // namespace varnok
