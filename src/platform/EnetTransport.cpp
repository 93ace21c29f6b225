#include "platform/EnetTransport.h"

#include <arpa/inet.h>
#include <enet/time.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "net/SessionPlayer.h"
#include "net/SessionProtocol.h"

namespace varnok {

namespace {

void initEnet() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) throw SessionError("The network cannot be initialised");
        std::atexit(enet_deinitialize);
    });
}

// The transport whose host is being serviced on this thread: ENet's intercept callback
// carries no pointer of its own.
thread_local EnetTransport* servicing = nullptr;

struct Servicing {
    explicit Servicing(EnetTransport* t) : previous(servicing) { servicing = t; }
    ~Servicing() { servicing = previous; }
    EnetTransport* previous;
};

// The size of each ENet command before its data; 0 for a number ENet does not know.
std::size_t commandSize(unsigned command) {
    switch (command) {
        case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE:
            return sizeof(ENetProtocolAcknowledge);
        case ENET_PROTOCOL_COMMAND_CONNECT:
            return sizeof(ENetProtocolConnect);
        case ENET_PROTOCOL_COMMAND_VERIFY_CONNECT:
            return sizeof(ENetProtocolVerifyConnect);
        case ENET_PROTOCOL_COMMAND_DISCONNECT:
            return sizeof(ENetProtocolDisconnect);
        case ENET_PROTOCOL_COMMAND_PING:
            return sizeof(ENetProtocolPing);
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
            return sizeof(ENetProtocolSendReliable);
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            return sizeof(ENetProtocolSendUnreliable);
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
            return sizeof(ENetProtocolSendFragment);
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
            return sizeof(ENetProtocolSendUnsequenced);
        case ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT:
            return sizeof(ENetProtocolBandwidthLimit);
        case ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE:
            return sizeof(ENetProtocolThrottleConfigure);
        default:
            return 0;
    }
}

std::uint16_t big16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t big32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

Endpoint endpointOf(const ENetAddress& a) {
    return {ntohl(a.host), a.port};
}

// The first three bytes of an address: machines of one /24 share a slot limit.
enet_uint32 range24(enet_uint32 networkOrder) {
    return ntohl(networkOrder) >> 8;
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
    host->maximumPacketSize = proto::maxPacketSize;
    host->maximumWaitingData = maxWaitingData;
    host->intercept = &EnetTransport::intercept;
    int epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) return nullptr;
    watch(epollFd, host->socket);
    return std::unique_ptr<EnetTransport>(new EnetTransport(std::move(host), hosting, epollFd));
}

EnetTransport::EnetTransport(EnetHost host, bool hosting, int epollFd)
    : host_(std::move(host)), hosting_(hosting), epollFd_(epollFd) {
    if (hosting_) {
        // A new key each run: cookies of an earlier run, or of another host, are worth
        // nothing here.
        std::random_device device;
        CookieJar::Key key;
        for (auto& b : key) b = static_cast<std::uint8_t>(device());
        cookies_.emplace(key);
    }
}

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

PeerId EnetTransport::connect(Endpoint to, std::uint32_t) {
    // One connection out at a time, and only a client connects. Its CONNECT waits for the
    // host's cookie: the tag's version goes in the request instead.
    if (hosting_ || cookieWait_ || !known_.empty()) return 0;
    cookieWait_ = CookieWait{nextId_, {htonl(to.ip), to.port}, Clock::now(), std::nullopt};
    known_.push_back({nextId_, nullptr});
    sendCookieRequest();
    return nextId_++;
}

void EnetTransport::sendRaw(const ENetAddress& to, std::span<const std::uint8_t> bytes) {
    ENetBuffer buffer{};
    buffer.data = const_cast<std::uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    enet_socket_send(host_->socket, &to, &buffer, 1);
}

void EnetTransport::sendCookieRequest() {
    sendRaw(cookieWait_->to, proto::encodeCookieRequest());
    cookieWait_->sentAt = Clock::now();
}

int EnetTransport::intercept(ENetHost* host, ENetEvent*) {
    EnetTransport* self = servicing;
    if (!self || self->host_.get() != host) return 0;
    return self->screen() ? 1 : 0;
}

bool EnetTransport::screenCookieDatagram(Endpoint from, std::span<const std::uint8_t> bytes) {
    if (hosting_) {
        auto request = proto::decodeCookieRequest(bytes);
        if (!request) return false;
        // Answered from what the datagram holds alone: a flood of requests leaves nothing
        // behind, and the answer is no larger than the question.
        if (request->version == proto::version) {
            sendRaw(host_->receivedAddress,
                    proto::encodeCookie(cookies_->make(from, Clock::now())));
        } else {
            sendRaw(host_->receivedAddress, proto::encodeOtherVersion());
            versionRefused_ = from;
        }
        return true;
    }
    if (!cookieWait_ || from != endpointOf(cookieWait_->to)) return false;
    auto answer = proto::decodeCookieAnswer(bytes);
    if (!answer) return false;
    if (answer->otherVersion) {
        cookieWait_->otherVersion = true;
    } else if (!cookieWait_->cookie) {
        cookieWait_->cookie = answer->cookie;
        // An answer to an earlier request makes this shorter; then ENet only sends again
        // sooner than it must.
        cookieWait_->roundTrip = Clock::now() - cookieWait_->sentAt;
    }
    return true;
}

void EnetTransport::noteHalfOpenHeard(ENetPeer* p) {
    if (std::find(heardHalfOpen_.begin(), heardHalfOpen_.end(), p) == heardHalfOpen_.end())
        heardHalfOpen_.push_back(p);
}

void EnetTransport::sendVerifyAgain(ENetPeer* p) {
    // ENet waits its default round trip (500 ms) and then twice as long each time before it
    // sends the VERIFY_CONNECT again, which over a lossy link outlasts a join's 3 s. Made due
    // now, it goes with the next service, and its next wait is twice the time it has been
    // out, which follows the joining machine's own resends.
    const enet_uint32 now = enet_time_get();
    for (ENetListIterator i = enet_list_begin(&p->sentReliableCommands);
         i != enet_list_end(&p->sentReliableCommands); i = enet_list_next(i)) {
        auto* command = reinterpret_cast<ENetOutgoingCommand*>(i);
        if ((command->command.header.command & ENET_PROTOCOL_COMMAND_MASK) !=
            ENET_PROTOCOL_COMMAND_VERIFY_CONNECT)
            continue;
        const enet_uint32 out = ENET_TIME_DIFFERENCE(now, command->sentTime);
        if (out < verifyAgainMs || out >= command->roundTripTimeout) return;
        command->roundTripTimeout = out;
        p->nextTimeout = command->sentTime + out;
        return;
    }
}

bool EnetTransport::screen() {
    const std::uint8_t* data = host_->receivedData;
    const std::size_t size = host_->receivedDataLength;
    const Endpoint from = endpointOf(host_->receivedAddress);
    if (size == proto::cookieDatagramSize && screenCookieDatagram(from, {data, size})) return true;
    if (size < 2) return false;
    // ENet's header: the peer number with its flags, then the sent time when flagged.
    const std::uint16_t peerField = big16(data);
    if (peerField & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return true;  // never ours
    std::size_t at = (peerField & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    const unsigned peerIndex =
        peerField & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (hosting_ && peerIndex < host_->peerCount) {
        ENetPeer* p = host_->peers + peerIndex;
        if (p->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT &&
            p->address.host == host_->receivedAddress.host &&
            p->address.port == host_->receivedAddress.port)
            noteHalfOpenHeard(p);
    }
    // Walks the commands as ENet will; where ENet would stop, so does this.
    while (at + sizeof(ENetProtocolCommandHeader) <= size) {
        const unsigned command = data[at] & ENET_PROTOCOL_COMMAND_MASK;
        const std::size_t fixed = commandSize(command);
        if (fixed == 0 || at + fixed > size) break;
        const std::uint8_t* c = data + at;
        at += fixed;
        switch (command) {
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: {
                if (peerIndex < host_->peerCount) {
                    ENetPeer* p = host_->peers + peerIndex;
                    if (p->state != ENET_PEER_STATE_DISCONNECTED &&
                        p->address.host == host_->receivedAddress.host &&
                        p->address.port == host_->receivedAddress.port &&
                        std::find(offenders_.begin(), offenders_.end(), p) == offenders_.end())
                        offenders_.push_back(p);
                }
                return true;
            }
            case ENET_PROTOCOL_COMMAND_CONNECT: {
                // Only a host takes a CONNECT, and only with the cookie of its source.
                if (!hosting_) return true;
                std::uint32_t cookie = big32(c + offsetof(ENetProtocolConnect, data));
                if (!cookies_->valid(from, cookie, Clock::now())) return true;
                // The same CONNECT again (ENet compares the id as it came): its machine has
                // not had our VERIFY_CONNECT.
                enet_uint32 connectId;
                std::memcpy(&connectId, c + offsetof(ENetProtocolConnect, connectID),
                            sizeof connectId);
                for (ENetPeer* p = host_->peers; p < host_->peers + host_->peerCount; ++p) {
                    if (p->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT &&
                        p->connectID == connectId &&
                        p->address.host == host_->receivedAddress.host &&
                        p->address.port == host_->receivedAddress.port)
                        noteHalfOpenHeard(p);
                }
                break;
            }
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
                at += big16(c + offsetof(ENetProtocolSendReliable, dataLength));
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
                at += big16(c + offsetof(ENetProtocolSendUnreliable, dataLength));
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
                at += big16(c + offsetof(ENetProtocolSendUnsequenced, dataLength));
                break;
            default:
                break;
        }
    }
    return false;
}

void EnetTransport::afterService() {
    for (ENetPeer* p : offenders_) {
        // Let go at once: a peer that sends what the protocol never does is not a player.
        PeerId id = forget(p);
        bool connected =
            p->state == ENET_PEER_STATE_CONNECTED || p->state == ENET_PEER_STATE_DISCONNECT_LATER;
        enet_peer_disconnect_now(p, proto::reasonLeft);
        if (id && connected) ownEvents_.push_back({TransportEvent::Type::disconnect, id, 0, {}});
    }
    offenders_.clear();
    // Still not acknowledged after what came (that may have been the acknowledgement).
    for (ENetPeer* p : heardHalfOpen_)
        if (p->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) sendVerifyAgain(p);
    heardHalfOpen_.clear();
    if (!cookieWait_) return;
    if (cookieWait_->otherVersion) {
        ownEvents_.push_back(
            {TransportEvent::Type::disconnect, cookieWait_->id, proto::reasonVersion, {}});
        forget(nullptr);
        cookieWait_.reset();
    } else if (cookieWait_->cookie) {
        ENetPeer* p = enet_host_connect(host_.get(), &cookieWait_->to, 1, *cookieWait_->cookie);
        if (p) {
            // The cookie's round trip is this link's first sample, taken as ENet takes its
            // first: so the CONNECT and the HELLO are sent again after three round trips,
            // not after ENet's default of 500 ms, doubling each time; its first
            // acknowledgement replaces the sample.
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(cookieWait_->roundTrip)
                    .count();
            p->roundTripTime = static_cast<enet_uint32>(std::clamp<long long>(ms, 1, 500));
            p->roundTripTimeVariance = (p->roundTripTime + 1) / 2;
        }
        auto k = std::find_if(known_.begin(), known_.end(),
                              [&](const Known& k) { return k.id == cookieWait_->id; });
        if (k != known_.end()) k->peer = p;
        if (!p) forget(nullptr);
        cookieWait_.reset();
        enet_host_flush(host_.get());
    } else if (Clock::now() - cookieWait_->sentAt >= cookieRetry) {
        sendCookieRequest();
    }
}

std::optional<Endpoint> EnetTransport::takeVersionRefusal() {
    auto r = versionRefused_;
    versionRefused_.reset();
    return r;
}

bool EnetTransport::translate(const ENetEvent& ev, TransportEvent& event) {
    packet_.reset(ev.type == ENET_EVENT_TYPE_RECEIVE ? ev.packet : nullptr);
    event = TransportEvent{};
    event.data = ev.data;
    // Hosting, the screen took this CONNECT's data as the cookie of this version's request.
    if (ev.type == ENET_EVENT_TYPE_CONNECT && hosting_) event.data = proto::connectTag;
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
            // ENet's throttle drops unreliable packets as the round trip grows, which on a
            // jittery link would drop most of the state messages that keep the match
            // alive: they are one small packet a step, never a load that needs easing.
            ev.peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
            ev.peer->packetThrottleDeceleration = 0;
            return true;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            event.type = TransportEvent::Type::receive;
            auto k = std::find_if(known_.begin(), known_.end(),
                                  [&](const Known& k) { return k.peer == ev.peer; });
            if (k == known_.end()) return false;
            event.peer = k->id;
            event.packet = {ev.packet->data, ev.packet->dataLength};
            event.delivery = (ev.packet->flags & ENET_PACKET_FLAG_RELIABLE) ? Delivery::reliable
                             : (ev.packet->flags & ENET_PACKET_FLAG_UNSEQUENCED)
                                 ? Delivery::newestOnly
                                 : Delivery::other;
            // A packet from the peer shows it is there, as an acknowledgement does. ENet
            // knows a peer is there only by acknowledgements, which newest-only packets never
            // get: its keep-alive would be a single ping, sent again at doubling waits, and
            // over a link that loses one packet in five it goes unanswered for the time-out
            // now and then while the peer's messages keep coming.
            ev.peer->lastReceiveTime = host_->serviceTime;
            ev.peer->earliestTimeout = 0;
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

int EnetTransport::serviceOnce(ENetEvent& ev, enet_uint32 waitMs) {
    Servicing here(this);
    const enet_uint32 before = host_->totalReceivedPackets;
    int r = enet_host_service(host_.get(), &ev, waitMs);
    // ENet reads until the socket is empty, its limit, or a datagram that makes a connect or
    // disconnect event; a receive event it had queued already comes before any reading.
    const enet_uint32 read = host_->totalReceivedPackets - before;
    readLimited_ = r < 0 || read >= readsPerService ||
                   (r > 0 && (ev.type != ENET_EVENT_TYPE_RECEIVE || read == 0));
    afterService();
    return r;
}

int EnetTransport::service(TransportEvent& event, int waitMs) {
    if (hosting_) sweepHalfOpen();
    // A wait would hold back what is known already; while a cookie is awaited, ENet would
    // go on waiting after the screen took it, so the wait is cut short.
    if (!ownEvents_.empty()) waitMs = 0;
    if (cookieWait_) waitMs = std::min(waitMs, 1);
    ENetEvent ev;
    int r = serviceOnce(ev, static_cast<enet_uint32>(std::max(waitMs, 0)));
    if (r > 0 && translate(ev, event)) return 1;
    if (r >= 0 && nextEvent(event)) return 1;
    return r < 0 ? -1 : 0;
}

bool EnetTransport::nextEvent(TransportEvent& event) {
    ENetEvent ev;
    while (enet_host_check_events(host_.get(), &ev) > 0)
        if (translate(ev, event)) return true;
    packet_.reset();
    if (!ownEvents_.empty()) {
        event = ownEvents_.front();
        ownEvents_.pop_front();
        return true;
    }
    if (hosting_) sweepHalfOpen();
    return false;
}

bool EnetTransport::halfOpenFrom(enet_uint32 address, const ENetPeer* except) const {
    return std::any_of(halfOpen_.begin(), halfOpen_.end(), [&](const Connecting& c) {
        return c.peer != except && range24(c.peer->address.host) == range24(address);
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
            // A second handshake under way from one address range (/24): dropped silently,
            // as one that never completes is; its machine, if real, tries again.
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

void EnetTransport::send(PeerId to, std::span<const std::uint8_t> bytes, Delivery how) {
    ENetPeer* p = find(to);
    if (!p) return;
    // Unsequenced, not unreliable: ENet holds an unreliable packet back until the reliable
    // ones sent before it have come, which is the wait that newest-only avoids.
    ENetPacket* packet = enet_packet_create(
        bytes.data(), bytes.size(),
        how == Delivery::newestOnly ? ENET_PACKET_FLAG_UNSEQUENCED : ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(p, 0, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host_.get());
}

void EnetTransport::disconnect(PeerId peer, std::uint32_t reason) {
    if (ENetPeer* p = find(peer)) enet_peer_disconnect(p, reason);
}

void EnetTransport::dropCookieWait(PeerId peer) {
    if (cookieWait_ && cookieWait_->id == peer) {
        cookieWait_.reset();
        forget(nullptr);
    }
}

void EnetTransport::disconnectLater(PeerId peer, std::uint32_t reason) {
    // disconnect_later sends what is queued first; a plain disconnect would drop it. A
    // newest-only packet is never queued, as it needs no acknowledgement, and the peer drops
    // what it has not handed on when the leave comes: so a ping goes first, and the leave
    // waits for its acknowledgement, which the peer sends once it has read what came before.
    if (ENetPeer* p = find(peer)) {
        enet_peer_ping(p);
        enet_peer_disconnect_later(p, reason);
    }
}

void EnetTransport::disconnectNow(PeerId peer, std::uint32_t reason) {
    dropCookieWait(peer);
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
