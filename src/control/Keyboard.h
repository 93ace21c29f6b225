#pragma once

#include "control/Controls.h"
#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// Applies one step's controls to the players driven from this machine's keyboard and
// controllers.
void readKeyboard(MatchState& match, const Controls& controls, SoundOut& sound);

}  // namespace varnok
