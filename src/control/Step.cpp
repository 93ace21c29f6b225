/*
 * Applies the controls before moving anything, so moveStep works with the speeds, headings and
 * shells they have just set.
 */
#include "control/Step.h"

#include "control/Keyboard.h"
#include "match/Step.h"

namespace varnok {

void stepMatch(MatchState& match, const Controls& controls, SoundOut& sound, Random& rnd,
               Pairing* pairing) {
    readKeyboard(match, controls, sound);
    moveStep(match, sound, rnd, pairing);
}

}  // namespace varnok
