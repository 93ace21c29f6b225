#pragma once
// The machine's network for the session: ENet transports and UDP sockets.

#include <memory>

#include "net/Transport.h"

namespace varnok {

std::unique_ptr<Network> systemNetwork();

}  // namespace varnok
