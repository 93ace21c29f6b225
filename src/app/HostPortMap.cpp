/*
 * Holds at most one router port mapping, which the dialog's backend starts, drops and polls on
 * request while it passes the session's own calls to the backend it wraps.
 */
#include "app/HostPortMap.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/RouterMappers.h"

namespace varnok {

HostPortMap::HostPortMap()
    : ways_([] {
          std::vector<std::unique_ptr<RouterMapper>> ways;
          ways.push_back(natPmpMapper());  // fast, and says at once when it is not spoken
          ways.push_back(upnpMapper());
          return ways;
      }) {}

void HostPortMap::start(std::uint16_t port) {
    if (mapping_ && mapping_->port() == port) return;
    // The old mapping is destroyed before the new one is made, so two never stand side by side.
    stop();
    mapping_ = std::make_unique<PortMapping>(ways_(), port);
    // Forgets what was told of the old mapping, whose last serial the new one might repeat.
    toldSerial_ = ~0u;
}

void HostPortMap::stop() {
    mapping_.reset();
}

void HostPortMap::requestStop() {
    if (mapping_) mapping_->requestStop();
}

std::string HostPortMap::text() const {
    return mapping_ ? mapping_->status().text : std::string();
}

void HostPortMap::poll() {
    if (!mapping_) return;
    const PortMapStatus s = mapping_->status();
    // A status still asking is not marked as told, so its outcome is printed even under the same
    // serial.
    if (s.serial == toldSerial_ || s.state == PortMapStatus::State::asking) return;
    toldSerial_ = s.serial;
    std::fprintf(stderr, "varnok: %s\n", s.text.c_str());
}

std::string HostingDialogBackend::createSession(const std::string& session,
                                                const std::string& player) {
    return session_.createSession(session, player);
}

void HostingDialogBackend::askRouter(bool ask) {
    if (ask)
        router_.start(port_);
    else
        router_.stop();
}

std::string HostingDialogBackend::routerStatus() {
    router_.poll();
    return router_.text();
}

}  // namespace varnok
