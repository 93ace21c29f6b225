#pragma once

#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// Reads the keyboard once and applies it to the players driven from it.
void readKeyboard(MatchState& st, InputStates& keys, SoundOut& sound);

}  // namespace varnok
