#include "platform/Session.h"

#include "platform/SessionImpl.h"

namespace varnok {

Session::Session() : impl_(std::make_unique<Impl>(handlers)) {}

Session::~Session() {
    impl_->close();
}

void Session::open(const LobbySettings& s) {
    impl_->close();
    if (s.mode == LobbySettings::Mode::create) {
        impl_->create(s.session, s.player, s.port, s.discovery);
        return;
    }
    std::string required = s.sessionGiven ? s.session : std::string();
    if (!s.address.empty()) {
        auto ip = resolveIpv4(s.address);
        if (!ip) throw SessionError("The address " + s.address + " cannot be found");
        impl_->join({*ip, s.port}, proto::Guid{}, s.player, required);
        return;
    }
    std::vector<std::uint32_t> targets;
    if (!s.broadcast.empty())
        targets.push_back(*resolveIpv4(s.broadcast));
    else
        targets = interfaceBroadcasts();
    impl_->searchAndJoin(targets, s.discovery, s.player, required);
}

std::unique_ptr<DialogBackend> Session::dialogBackend() {
    impl_->close();
    return impl_->dialogBackend();
}

bool Session::hosting() const {
    return impl_->isOpen() && impl_->hosting;
}

bool Session::isOpen() const {
    return impl_->isOpen();
}

const std::vector<SessionPlayer>& Session::players() const {
    return impl_->players;
}

void Session::send(std::uint32_t to, const std::uint8_t* data, std::size_t size) {
    impl_->send(to, data, size);
}

void Session::service() {
    impl_->service();
}

int Session::socketFd() const {
    return impl_->epollFd;
}

void Session::close() {
    impl_->close();
}

std::uint32_t Session::wireBytesSent() const {
    return impl_->host ? impl_->host->totalSentData : 0;
}

std::uint32_t Session::wireBytesReceived() const {
    return impl_->host ? impl_->host->totalReceivedData : 0;
}

}  // namespace varnok
