#pragma once
// Drawing one complete frame of the match onto the back surface.

#include "match/State.h"
#include "view/BackSurface.h"
#include "view/PictureList.h"
#include "view/TextOut.h"

namespace varnok {

// Draws the status bar, bonuses, tanks, shells, numbers and names, each later item covering
// the earlier ones. Reads the match state only; presenting is the caller's.
void drawFrame(const MatchState& st, BackSurface& back, const PictureList& pictures, TextOut& text);

}  // namespace varnok
