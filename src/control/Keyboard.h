#pragma once

#include "match/Ports.h"
#include "match/State.h"

namespace varnok {

// Reads the keyboard once and applies it to the players driven from it.
void getkeys(MatchState& st, InputStates& inp, SoundOut& sound);

}  // namespace varnok
