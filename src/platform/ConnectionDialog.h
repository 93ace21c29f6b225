#pragma once
// The modal connection dialog: its own window, four pages (Connection, Start, New game,
// Join game), Back / Next / Cancel, usable with the keyboard alone.

#include "net/DialogPages.h"

namespace varnok {

// Runs the dialog until a session is created or joined. Throws SessionAbort when the
// person cancels (Cancel, Esc, closing the window), SessionError when no window can be
// shown.
void runConnectionDialog(DialogBackend& backend);

}  // namespace varnok
