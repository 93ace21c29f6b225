// Arbitrary bytes as a received message, then a few frame steps on the result: nothing may
// crash, and every value the rules round or compare must stay in the arena's ranges.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "match/Combat.h"
#include "match/Ports.h"
#include "match/Rounding.h"
#include "match/Step.h"
#include "net/StateMessage.h"

namespace {

class Silent : public varnok::SoundOut {
  public:
    void play(int) override {}
};

class Lcg : public varnok::Random {
  public:
    std::int32_t random(std::int32_t n) override {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::int32_t>((state >> 33) % static_cast<std::uint64_t>(n));
    }
    std::uint64_t state = 1;
};

void check(bool ok) {
    if (!ok) std::abort();
}

void checkState(const varnok::MatchState& match) {
    for (int n = 1; n <= 2; ++n) {
        const varnok::Tank& p = match.player(n);
        const std::int32_t rx = varnok::roundHalfEven(p.x);
        const std::int32_t ry = varnok::roundHalfEven(p.y);
        check(rx >= 10 && rx <= 630 && ry >= 110 && ry <= 470);
        check(p.heading >= -128 && p.heading <= 128);
        check(p.speed >= -varnok::step && p.speed <= varnok::step);
        check(p.hasWeaponBonus == 0 || p.hasWeaponBonus == 1);
        check(p.life >= 1 && p.score >= 0);
        const varnok::Shell& s = match.shell(n);
        check(std::isfinite(s.x) && std::isfinite(s.y) && s.x >= 0);
        check(s.heading >= -128 && s.heading <= 128);
    }
    check(match.weaponBonus.x >= 10 && match.weaponBonus.x <= 629 && match.weaponBonus.y >= 110 &&
          match.weaponBonus.y <= 469);
    check(match.repairBonus.x >= 10 && match.repairBonus.x <= 629 && match.repairBonus.y >= 110 &&
          match.repairBonus.y <= 469);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Both roles: the hosting machine driving player 1, the joining one driving player 2.
    for (int own = 1; own <= 2; ++own) {
        Silent sound;
        Lcg rnd;
        varnok::MatchState match;
        varnok::firstValues(match, rnd);
        varnok::Pairing pairing;
        pairing.start(own, own == 1);
        const varnok::MatchState before = match;
        const bool applied = varnok::applyState(match, pairing, data, size, sound, rnd);
        if (!applied) check(varnok::encodeState(match) == varnok::encodeState(before));
        checkState(match);
        for (int frame = 0; frame < 8; ++frame) {
            varnok::moveStep(match, sound, rnd, &pairing);
            varnok::collisions(match, sound, rnd, &pairing);
            checkState(match);
            // A second message on a moved state: the count-once memory must hold as well.
            varnok::applyState(match, pairing, data, size, sound, rnd);
            checkState(match);
        }
    }
    return 0;
}
