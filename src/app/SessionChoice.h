#pragma once
// Where a network game's session comes from: the lobby settings that a launcher hands over
// in VARNOK_LOBBY, or else the connection dialog.

#include "app/HostPortMap.h"
#include "net/Session.h"

namespace varnok {

// Opens `session` from VARNOK_LOBBY when it is set (settings that cannot be understood throw
// SessionError naming the setting), else through the connection dialog. `cancelled` (after a
// quit request) returns at once as cancelled: throws SessionAbort. A hosted session has
// `router` ask for its port unless the lobby or the dialog said not to.
void openSession(Session& session, bool cancelled, HostPortMap& router);

}  // namespace varnok
