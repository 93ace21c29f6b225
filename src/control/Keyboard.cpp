#include "control/Keyboard.h"

#include "match/Combat.h"
#include "match/Geometry.h"

namespace varnok {

namespace {

// Input states of the bindings: player 1's five, then player 2's five, in this order.
enum Control : int { forward = 0, back = 1, left = 2, right = 3, fire = 4 };
constexpr int controlsPerPlayer = 5;

bool readHere(const TPlayerState& p) {
    return p.human && !p.net;
}

// One player's controls as this keyboard holds them now.
void drive(MatchState& st, const InputStates& inp, SoundOut& sound, int n) {
    const int base = controlsPerPlayer * (n - 1);
    TPlayerState& p = st.player(n);
    p.spd = 0;
    if (inp.on(base + forward)) p.spd = step;
    if (inp.on(base + left)) turn(st, n, -step);
    if (inp.on(base + right)) turn(st, n, step);
    // Back after forward: with both held the tank backs.
    if (inp.on(base + back)) p.spd = -step;
    if (inp.on(base + fire)) mkfire(st, sound, n);
}

}  // namespace

void getkeys(MatchState& st, InputStates& inp, SoundOut& sound) {
    inp.update();
    // Player 1 first: with both fire keys held, player 1's shell leaves first.
    for (int n = 1; n <= 2; ++n) {
        if (readHere(st.player(n))) drive(st, inp, sound, n);
    }
}

}  // namespace varnok
