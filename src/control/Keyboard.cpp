#include "control/Keyboard.h"

#include "match/Combat.h"
#include "match/Geometry.h"

namespace varnok {

namespace {

bool readHere(const Tank& p) {
    return p.human && !p.net;
}

// One player's controls of this step.
void drive(MatchState& st, const Controls& controls, SoundOut& sound, int n) {
    Tank& p = st.player(n);
    p.spd = 0;
    if (controls.held(n, Control::forward)) p.spd = step;
    if (controls.held(n, Control::turnLeft)) turn(st, n, -step);
    if (controls.held(n, Control::turnRight)) turn(st, n, step);
    // Back after forward: with both held the tank backs.
    if (controls.held(n, Control::back)) p.spd = -step;
    if (controls.held(n, Control::fire)) fire(st, sound, n);
}

}  // namespace

void readKeyboard(MatchState& st, const Controls& controls, SoundOut& sound) {
    // Player 1 first: with both fire keys held, player 1's shell leaves first.
    for (int n = 1; n <= 2; ++n) {
        if (readHere(st.player(n))) drive(st, controls, sound, n);
    }
}

}  // namespace varnok
