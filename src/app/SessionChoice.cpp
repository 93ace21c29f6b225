#include "app/SessionChoice.h"

#include <cstdlib>
#include <string>

#include "net/Lobby.h"
#include "platform/ConnectionDialog.h"

namespace varnok {

void openSession(Session& session, bool cancelled) {
    if (cancelled) throw SessionAbort();
    if (const char* lobby = std::getenv("VARNOK_LOBBY")) {
        std::string error;
        const auto settings = parseLobby(lobby, error);
        if (!settings) throw SessionError(error);
        session.open(*settings);
        return;
    }
    const auto backend = session.dialogBackend();
    runConnectionDialog(*backend);
}

}  // namespace varnok
