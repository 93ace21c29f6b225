#include "control/Keyboard.h"

#include "match/Combat.h"
#include "match/Geometry.h"

namespace varnok {

namespace {

bool readHere(const Tank& p) {
    return p.human && !p.net;
}

// One player's controls of this step.
void drive(MatchState& match, const Controls& controls, SoundOut& sound, int n) {
    Tank& p = match.player(n);
    p.speed = 0;
    if (controls.held(n, Control::forward)) p.speed = step;
    if (controls.held(n, Control::turnLeft)) turn(match, n, -step);
    if (controls.held(n, Control::turnRight)) turn(match, n, step);
    // Back after forward: with both held the tank backs.
    if (controls.held(n, Control::back)) p.speed = -step;
    if (controls.held(n, Control::fire)) fire(match, sound, n);
}

}  // namespace

void readKeyboard(MatchState& match, const Controls& controls, SoundOut& sound) {
    // Player 1 first: with both fire keys held, player 1's shell leaves first.
    for (int n = 1; n <= 2; ++n) {
        if (readHere(match.player(n))) drive(match, controls, sound, n);
    }
}

}  // namespace varnok
