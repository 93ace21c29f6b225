#include "control/Step.h"

#include "control/Keyboard.h"
#include "match/Step.h"

namespace varnok {

void stepMatch(MatchState& st, const Controls& controls, SoundOut& sound, Random& rnd,
               Pairing* pairing) {
    readKeyboard(st, controls, sound);
    moveStep(st, sound, rnd, pairing);
}

}  // namespace varnok
