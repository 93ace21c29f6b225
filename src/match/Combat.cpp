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

std::int32_t distTo(const TPlayerState& t, double x, double y) {
    return dist(roundHalfEven(t.x), roundHalfEven(t.y), roundHalfEven(x), roundHalfEven(y));
}

std::int32_t distToBonus(const TPlayerState& t, std::int32_t bx, std::int32_t by) {
    return dist(roundHalfEven(t.x), roundHalfEven(t.y), bx, by);
}

// Shell of `shooter` against tank `target`.
void shellHit(MatchState& st, SoundOut& sound, Random& rnd, int shooter, int target) {
    TShell& shell = st.shell(shooter);
    TPlayerState& tank = st.player(target);
    if (shell.x == 0 || distTo(tank, shell.x, shell.y) >= hitDistance) return;
    shell.x = 0;
    tank.life = addSat(tank.life, -hitDamage);
    sound.play(soundGoal);
    if (tank.life >= 1) return;
    if (target == 1) {
        respawn1(st, rnd);
    } else {
        respawn2(st, rnd);
    }
    tank.ang = 0;
    TPlayerState& winner = st.player(shooter);
    winner.score = addSat(winner.score, 1);
    tank.life = 100;
    tank.power = 0;
    sound.play(soundDie);
}

void ram(MatchState& st, SoundOut& sound, Random& rnd) {
    const TPlayerState& t2 = st.player(2);
    if (distTo(st.player(1), t2.x, t2.y) >= ramDistance) return;
    sound.play(soundDie);
    respawn1(st, rnd);
    respawn2(st, rnd);
}

void weaponBonus(MatchState& st, SoundOut& sound, Random& rnd, int n) {
    TPlayerState& tank = st.player(n);
    if (distToBonus(tank, st.b1x, st.b1y) > pickUpDistance) return;
    tank.power = 1;
    sound.play(soundGoal);
    mkbonus1(st, rnd);
}

void repairBonus(MatchState& st, SoundOut& sound, Random& rnd, int n) {
    TPlayerState& tank = st.player(n);
    if (distToBonus(tank, st.b2x, st.b2y) > pickUpDistance) return;
    // No upper limit on life.
    tank.life = addSat(tank.life, repairAmount);
    sound.play(soundGoal);
    mkbonus2(st, rnd);
}

}  // namespace

void mkfire(MatchState& st, SoundOut& sound, int n) {
    TShell& shell = st.shell(n);
    if (shell.x > 0) return;
    sound.play(soundFire);
    const TPlayerState& tank = st.player(n);
    shell.x = tank.x;
    shell.y = tank.y;
    shell.ang = tank.ang;
}

void collisions(MatchState& st, SoundOut& sound, Random& rnd) {
    shellHit(st, sound, rnd, 2, 1);
    shellHit(st, sound, rnd, 1, 2);
    ram(st, sound, rnd);
    weaponBonus(st, sound, rnd, 1);
    repairBonus(st, sound, rnd, 1);
    weaponBonus(st, sound, rnd, 2);
    repairBonus(st, sound, rnd, 2);
}

}  // namespace varnok
