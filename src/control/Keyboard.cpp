#include "control/Keyboard.h"

#include "match/Combat.h"
#include "match/Geometry.h"

namespace varnok {

namespace {

// Input states of the bindings: player 1's five, then player 2's five, in this order.
enum Control : int { driveForward = 0, driveBack = 1, turnLeft = 2, turnRight = 3, fireShell = 4 };
constexpr int controlsPerPlayer = 5;

bool readHere(const Tank& p) {
    return p.human && !p.net;
}

// One player's controls as this keyboard holds them now.
void drive(MatchState& st, const InputStates& keys, SoundOut& sound, int n) {
    const int base = controlsPerPlayer * (n - 1);
    Tank& p = st.player(n);
    p.spd = 0;
    if (keys.on(base + driveForward)) p.spd = step;
    if (keys.on(base + turnLeft)) turn(st, n, -step);
    if (keys.on(base + turnRight)) turn(st, n, step);
    // Back after forward: with both held the tank backs.
    if (keys.on(base + driveBack)) p.spd = -step;
    if (keys.on(base + fireShell)) fire(st, sound, n);
}

}  // namespace

void readKeyboard(MatchState& st, InputStates& keys, SoundOut& sound) {
    keys.update();
    // Player 1 first: with both fire keys held, player 1's shell leaves first.
    for (int n = 1; n <= 2; ++n) {
        if (readHere(st.player(n))) drive(st, keys, sound, n);
    }
}

}  // namespace varnok
