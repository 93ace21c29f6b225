#pragma once
// The hosting machine's port on the home router: asked for once the session is open and
// hosting, told on standard error as the router answers, removed when the session ends.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/DialogPages.h"
#include "net/PortMapping.h"

namespace varnok {

class HostPortMap {
  public:
    using Ways = std::function<std::vector<std::unique_ptr<RouterMapper>>()>;
    // `ways`: the ways to ask, in their order; by default NAT-PMP, then UPnP.
    HostPortMap();
    explicit HostPortMap(Ways ways) : ways_(std::move(ways)) {}

    // Starts asking for UDP `port` (NAT-PMP, then UPnP); a second start of the same port
    // keeps what is under way.
    void start(std::uint16_t port);
    // Removes the mapping, holding the caller back by at most about a second.
    void stop();
    // Asks the removal to begin without waiting, so that it runs beside the session's leave.
    void requestStop();
    bool running() const { return mapping_ != nullptr; }
    std::uint16_t port() const { return mapping_ ? mapping_->port() : 0; }
    // The status's words; empty while not running.
    std::string text() const;
    // Called from the main thread each frame: writes a new status to standard error.
    void poll();

  private:
    Ways ways_;
    std::unique_ptr<PortMapping> mapping_;
    unsigned toldSerial_ = ~0u;
};

// The dialog's backend with the router's part added: the New game page asks the router for
// the session's port while it is shown with its box ticked, and a session created there keeps
// the mapping.
class HostingDialogBackend : public DialogBackend {
  public:
    HostingDialogBackend(DialogBackend& session, HostPortMap& router, std::uint16_t port)
        : session_(session), router_(router), port_(port) {}

    std::string createSession(const std::string& session, const std::string& player) override;
    std::string startSearch(const std::string& address) override {
        return session_.startSearch(address);
    }
    bool pollSearch(std::vector<DialogSession>& found) override {
        return session_.pollSearch(found);
    }
    std::string joinSession(std::size_t index, const std::string& player) override {
        return session_.joinSession(index, player);
    }
    void askRouter(bool ask) override;
    std::string routerStatus() override;

  private:
    DialogBackend& session_;
    HostPortMap& router_;
    std::uint16_t port_;
};

}  // namespace varnok
