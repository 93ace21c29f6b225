#include "platform/ConnectionDialog.h"

#include "platform/Session.h"

namespace varnok {

void runConnectionDialog(DialogBackend&) {
    throw SessionError("The connection dialog is not available yet");
}

}  // namespace varnok
