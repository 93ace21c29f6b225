#include "platform/EnetTransport.h"

#include <arpa/inet.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "net/SessionPlayer.h"

namespace varnok {

namespace {

void initEnet() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) throw SessionError("The network cannot be initialised");
        std::atexit(enet_deinitialize);
    });
}

void watch(int epollFd, int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
}

}  // namespace

std::unique_ptr<EnetTransport> EnetTransport::make(bool hosting, std::uint16_t port,
                                                   std::size_t slots, std::size_t perAddress) {
    initEnet();
    ENetAddress address{ENET_HOST_ANY, port};
    EnetHost host(hosting ? enet_host_create(&address, slots, 1, 0, 0)
                          : enet_host_create(nullptr, 1, 1, 0, 0));
    if (!host) return nullptr;
    if (hosting) host->duplicatePeers = perAddress;
    int epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) return nullptr;
    watch(epollFd, host->socket);
    return std::unique_ptr<EnetTransport>(new EnetTransport(std::move(host), hosting, epollFd));
}

EnetTransport::EnetTransport(EnetHost host, bool hosting, int epollFd)
    : host_(std::move(host)), hosting_(hosting), epollFd_(epollFd) {}

EnetTransport::~EnetTransport() {
    packet_.reset();
    host_.reset();
}

void EnetTransport::wakeFor(int otherFd) {
    if (otherFd >= 0) watch(epollFd_.get(), otherFd);
}

ENetPeer* EnetTransport::find(PeerId id) const {
    auto k =
        std::find_if(known_.begin(), known_.end(), [id](const Known& k) { return k.id == id; });
    return k == known_.end() ? nullptr : k->peer;
}

PeerId EnetTransport::forget(ENetPeer* p) {
    auto k =
        std::find_if(known_.begin(), known_.end(), [p](const Known& k) { return k.peer == p; });
    if (k == known_.end()) return 0;
    PeerId id = k->id;
    known_.erase(k);
    return id;
}

PeerId EnetTransport::connect(Endpoint to, std::uint32_t tag) {
    ENetAddress address{htonl(to.ip), to.port};
    ENetPeer* p = enet_host_connect(host_.get(), &address, 1, tag);
    if (!p) return 0;
    known_.push_back({nextId_, p});
    return nextId_++;
}

bool EnetTransport::translate(const ENetEvent& ev, TransportEvent& event) {
    packet_.reset(ev.type == ENET_EVENT_TYPE_RECEIVE ? ev.packet : nullptr);
    event = TransportEvent{};
    event.data = ev.data;
    switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            std::erase_if(halfOpen_, [&](const Connecting& c) { return c.peer == ev.peer; });
            event.type = TransportEvent::Type::connect;
            // Hosting, every connect is a new machine, even in a slot that ENet reset
            // without telling; the one connection out keeps the number connect() gave it.
            PeerId id = hosting_ ? 0 : forget(ev.peer);
            if (hosting_) forget(ev.peer);
            if (!id) id = nextId_++;
            known_.push_back({id, ev.peer});
            event.peer = id;
            return true;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            event.type = TransportEvent::Type::receive;
            auto k = std::find_if(known_.begin(), known_.end(),
                                  [&](const Known& k) { return k.peer == ev.peer; });
            if (k == known_.end()) return false;
            event.peer = k->id;
            event.packet = {ev.packet->data, ev.packet->dataLength};
            event.reliable = (ev.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
            return true;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            event.type = TransportEvent::Type::disconnect;
            event.peer = forget(ev.peer);
            return event.peer != 0;
        default:
            return false;
    }
}

int EnetTransport::service(TransportEvent& event, int waitMs) {
    if (hosting_) sweepHalfOpen();
    ENetEvent ev;
    int r = enet_host_service(host_.get(), &ev, static_cast<enet_uint32>(std::max(waitMs, 0)));
    if (r > 0 && translate(ev, event)) return 1;
    if (r > 0 && nextEvent(event)) return 1;
    if (r >= 0 && hosting_) sweepHalfOpen();
    return r < 0 ? -1 : 0;
}

bool EnetTransport::nextEvent(TransportEvent& event) {
    ENetEvent ev;
    while (enet_host_check_events(host_.get(), &ev) > 0)
        if (translate(ev, event)) return true;
    packet_.reset();
    if (hosting_) sweepHalfOpen();
    return false;
}

bool EnetTransport::halfOpenFrom(enet_uint32 address, const ENetPeer* except) const {
    return std::any_of(halfOpen_.begin(), halfOpen_.end(), [&](const Connecting& c) {
        return c.peer != except && c.peer->address.host == address;
    });
}

void EnetTransport::sweepHalfOpen() {
    auto now = Clock::now();
    // Entries whose handshake completed (a connect event follows) or whose slot was reused.
    std::erase_if(halfOpen_, [](const Connecting& c) {
        return c.peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
               c.peer->connectID != c.connectId;
    });
    for (ENetPeer* p = host_->peers; p < host_->peers + host_->peerCount; ++p) {
        if (p->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) continue;
        auto known = std::find_if(halfOpen_.begin(), halfOpen_.end(),
                                  [p](const Connecting& c) { return c.peer == p; });
        if (known == halfOpen_.end()) {
            // A second handshake under way from one address: dropped silently, as one that
            // never completes is; its machine, if real, tries again.
            if (halfOpenFrom(p->address.host, p))
                enet_peer_reset(p);
            else
                halfOpen_.push_back({p, p->connectID, now});
        } else if (now - known->since >= halfOpenLimit) {
            halfOpen_.erase(known);
            enet_peer_reset(p);
        }
    }
}

void EnetTransport::send(PeerId to, std::span<const std::uint8_t> bytes) {
    ENetPeer* p = find(to);
    if (!p) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(p, 0, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host_.get());
}

void EnetTransport::disconnect(PeerId peer, std::uint32_t reason) {
    if (ENetPeer* p = find(peer)) enet_peer_disconnect(p, reason);
}

void EnetTransport::disconnectLater(PeerId peer, std::uint32_t reason) {
    // disconnect_later sends what is queued first; a plain disconnect would drop it.
    if (ENetPeer* p = find(peer)) enet_peer_disconnect_later(p, reason);
}

void EnetTransport::disconnectNow(PeerId peer, std::uint32_t reason) {
    if (ENetPeer* p = find(peer)) {
        forget(p);
        enet_peer_disconnect_now(p, reason);
    }
}

void EnetTransport::setTimeout(PeerId peer, std::chrono::milliseconds least,
                               std::chrono::milliseconds most) {
    if (ENetPeer* p = find(peer))
        enet_peer_timeout(p, 32, static_cast<enet_uint32>(least.count()),
                          static_cast<enet_uint32>(most.count()));
}

Endpoint EnetTransport::address(PeerId peer) const {
    ENetPeer* p = find(peer);
    if (!p) return {};
    return {ntohl(p->address.host), p->address.port};
}

}  // namespace varnok
