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

void checkState(const varnok::MatchState& st) {
    for (int n = 1; n <= 2; ++n) {
        const varnok::Tank& p = st.player(n);
        const std::int32_t rx = varnok::roundHalfEven(p.x);
        const std::int32_t ry = varnok::roundHalfEven(p.y);
        check(rx >= 10 && rx <= 630 && ry >= 110 && ry <= 470);
        check(p.ang >= -128 && p.ang <= 128);
        check(p.spd >= -varnok::step && p.spd <= varnok::step);
        check(p.power == 0 || p.power == 1);
        check(p.life >= 1 && p.score >= 0);
        const varnok::Shell& s = st.shell(n);
        check(std::isfinite(s.x) && std::isfinite(s.y) && s.x >= 0);
        check(s.ang >= -128 && s.ang <= 128);
    }
    check(st.weaponBonus.x >= 10 && st.weaponBonus.x <= 629 && st.weaponBonus.y >= 110 &&
          st.weaponBonus.y <= 469);
    check(st.repairBonus.x >= 10 && st.repairBonus.x <= 629 && st.repairBonus.y >= 110 &&
          st.repairBonus.y <= 469);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Both roles: the hosting machine driving player 1, the joining one driving player 2.
    for (int own = 1; own <= 2; ++own) {
        Silent sound;
        Lcg rnd;
        varnok::MatchState st;
        varnok::firstValues(st, rnd);
        varnok::Pairing pairing;
        pairing.start(own, own == 1);
        const varnok::MatchState before = st;
        const bool applied = varnok::applyState(st, pairing, data, size, sound, rnd);
        if (!applied) check(varnok::encodeState(st) == varnok::encodeState(before));
        checkState(st);
        for (int frame = 0; frame < 8; ++frame) {
            varnok::moveStep(st, sound, rnd, &pairing);
            varnok::collisions(st, sound, rnd, &pairing);
            checkState(st);
            // A second message on a moved state: the count-once memory must hold as well.
            varnok::applyState(st, pairing, data, size, sound, rnd);
            checkState(st);
        }
    }
    return 0;
}
