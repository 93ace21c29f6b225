#pragma once
// The two ways of asking a home router to forward a port: NAT-PMP (libnatpmp) and UPnP IGD
// (miniupnpc). Each keeps to the deadline it is given, whatever the library would wait.

#include <memory>

#include "net/PortMapping.h"

namespace varnok {

std::unique_ptr<RouterMapper> natPmpMapper();
std::unique_ptr<RouterMapper> upnpMapper();

}  // namespace varnok
