#include "app/SessionChoice.h"

#include <cstdlib>
#include <string>

#include "net/Lobby.h"
#include "net/SessionProtocol.h"
#include "platform/ConnectionDialog.h"

namespace varnok {

void openSession(Session& session, bool cancelled, HostPortMap& router) {
    if (cancelled) throw SessionAbort();
    if (const char* lobby = std::getenv("VARNOK_LOBBY")) {
        std::string error;
        const auto settings = parseLobby(lobby, error);
        if (!settings) throw SessionError(error);
        session.open(*settings);
        // Only hosting asks the router; the session is open, so the router's answer can take
        // its time.
        if (session.hosting() && settings->portmap) router.start(settings->port);
        return;
    }
    const auto backend = session.dialogBackend();
    HostingDialogBackend withRouter(*backend, router, proto::defaultSessionPort);
    try {
        runConnectionDialog(withRouter);
    } catch (...) {
        router.stop();
        throw;
    }
    if (!session.hosting()) router.stop();
}

}  // namespace varnok
