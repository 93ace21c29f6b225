/*
 * Runs both ends of a two-player ENet session, including discovery on the local network, and
 * adapts it for a connection dialog. Opening as host creates the socket and the discovery
 * responder, while joining blocks until the host's WELCOME has been checked; both end with this
 * machine's player first in `players`. From then on `service` drives everything: it answers
 * searches, moves a newcomer from half-open through pending to `peer`, and passes messages and
 * departures to the handlers. Handlers may close the session, so code that runs after one tests
 * `host` again. `reset` is the single teardown, and `close` says goodbye to connected machines
 * before calling it.
 */
#include "platform/SessionImpl.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "net/DialogPages.h"

namespace varnok {

namespace {

// A throw inside `call_once` leaves the flag unset, so a later open tries the initialisation
// again. Once it has succeeded, the matching cleanup is registered a single time for process exit.
void initEnet() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) throw SessionError("The network cannot be initialised");
        std::atexit(enet_deinitialize);
    });
}

// ENet owns the packet once `enet_peer_send` succeeds; on failure ownership stays here, hence the
// destroy. All traffic uses channel 0 and the reliable flag, which keeps packets in sending order.
// The flush puts the data on the wire now instead of at the next `service`.
void sendPacket(ENetHost* host, ENetPeer* to, const proto::Bytes& bytes) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (p && enet_peer_send(to, 0, p) != 0) enet_packet_destroy(p);
    enet_host_flush(host);
}

// This is a view into the packet, not a copy, so decoding must happen before the packet is
// destroyed.
std::span<const std::uint8_t> bytesOf(const ENetPacket* p) {
    return {p->data, p->dataLength};
}

// Turns the number carried by a disconnect event into text for a failed join. A time-out carries
// no reason from the host and ends up in the default branch.
std::string reasonText(std::uint32_t reason) {
    switch (reason) {
        case proto::reasonFull:
            return "the session is full";
        case proto::reasonVersion:
            return "the host runs another version";
        case proto::reasonBadHello:
            return "the host refused the join";
        case proto::reasonLeft:
            return "the host left";
        default:
            return "the connection was lost";
    }
}

// Runs `after` whether or not the handler throws; the exception passes on.
template <class Handler, class After>
void raise(const Handler& handler, After after) {
    try {
        if (handler) handler();
    } catch (...) {
        after();
        throw;
    }
    after();
}

}  // namespace

Session::Impl::Impl(SessionHandlers& h) : handlers(h) {}

Session::Impl::~Impl() {
    close();
}

// Zero is kept out because `join` treats it as invalid, and `other` because two equal identifiers
// would make sender and receiver indistinguishable. Passing 0 for `other` asks just for a non-zero
// value.
std::uint32_t Session::Impl::drawId(std::uint32_t other) {
    std::uint32_t id;
    do id = static_cast<std::uint32_t>(rng());
    while (id == 0 || id == other);
    return id;
}

// Adds a descriptor to the epoll set, so that `socketFd` can offer one descriptor covering both
// the ENet and the discovery socket. The registration is level-triggered: datagrams that a bounded
// `service` call leaves unread keep it readable.
void Session::Impl::watch(int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
}

// Opens the session as host with one local player; the second place is filled later by
// `handleHost`. A session that is already open is left first, and a failure releases what was
// acquired before throwing.
void Session::Impl::create(const std::string& session, const std::string& player,
                           std::uint16_t gport, std::uint16_t discovery) {
    close();
    initEnet();
    std::string failed = session + " cannot be opened";
    ENetAddress address{ENET_HOST_ANY, gport};
    // Spare slots beyond the joined player, so that a third machine is told "full" at once
    // instead of waiting for a time-out, and so that machines that never complete a join
    // cannot keep a real one out.
    host = enet_host_create(&address, peerSlots, 1, 0, 0);
    if (!host) throw SessionError(failed);
    // Caps how many peer slots a single address can occupy, so one machine cannot use up the spare
    // slots.
    host->duplicatePeers = duplicatesPerAddress;
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    // The responder is opened only if the epoll descriptor exists. By this point the ENet host
    // does, so `reset` has to run before the throw.
    if (epollFd < 0 || !responder.open(discovery)) {
        reset();
        throw SessionError(failed);
    }
    watch(host->socket);
    watch(responder.fd());
    hosting = true;
    port = gport;
    sessionName = session;
    // A fresh instance for each creation lets `handleHost` turn away a machine that found an
    // earlier session on the same port.
    for (auto& b : instance) b = static_cast<std::uint8_t>(rng());
    // The local player must be entry 0: `deliver`, `send` and the WELCOME all rely on that
    // position.
    players.push_back({drawId(0), player, false});
    if (handlers.playerJoined) handlers.playerJoined();
}

// Blocks through two waits, first for the ENet connection and then for the WELCOME, each with its
// own limit. Every failure after the host is made goes through `reset`, so a thrown SessionError
// leaves the session closed. `playerJoined` is raised once, when both players are already listed.
void Session::Impl::join(Endpoint at, const proto::Guid& wanted, const std::string& player,
                         const std::string& requiredSession) {
    close();
    initEnet();
    host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!host)
        throw SessionError((requiredSession.empty() ? "The session" : requiredSession) +
                           " cannot be opened");
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) {
        reset();
        throw SessionError("The session cannot be opened");
    }
    watch(host->socket);
    // ENet wants the address in network byte order but the port in host order, so only the address
    // is converted.
    ENetAddress address{htonl(at.ip), at.port};
    ENetPeer* server = enet_host_connect(host, &address, 1, proto::connectTag);
    if (!server) {
        reset();
        throw SessionError("Cannot connect to " + toString(at));
    }
    auto fail = [&](const std::string& why) {
        reset();
        throw SessionError("Cannot join the session at " + toString(at) + ": " + why);
    };
    // Services ENet until `onEvent` returns true or the limit has passed. The remaining time is
    // recomputed on every turn, so unrelated events do not extend the wait: with a 3000 ms limit,
    // an event at 1200 ms leaves about 1800 ms. A result of 0 only means no event came, and the
    // check at the top decides whether time is up. `onEvent` must destroy any packet it receives.
    auto waitFor = [&](Clock::duration limit, auto&& onEvent) {
        auto end = Clock::now() + limit;
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            ENetEvent ev;
            int r = enet_host_service(host, &ev, static_cast<enet_uint32>(left));
            if (r < 0) fail("the network failed");
            if (r == 0) continue;
            if (onEvent(ev)) return true;
        }
    };
    bool connected = waitFor(connectTimeout, [&](ENetEvent& ev) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) return true;
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) fail(reasonText(ev.data));
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        return false;
    });
    if (!connected) fail("no answer within 3 seconds");
    sendPacket(host, server, proto::encodeHello(wanted, player));
    std::optional<proto::Welcome> welcome;
    bool answered = waitFor(welcomeTimeout, [&](ENetEvent& ev) {
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) fail(reasonText(ev.data));
        if (ev.type != ENET_EVENT_TYPE_RECEIVE) return false;
        if (!(ev.packet->flags & ENET_PACKET_FLAG_RELIABLE)) {
            enet_packet_destroy(ev.packet);  // every packet of the protocol is reliable
            return false;
        }
        welcome = proto::decodeWelcome(bytesOf(ev.packet));
        enet_packet_destroy(ev.packet);
        return true;  // the host's first packet must be the WELCOME
    });
    if (!answered) fail("no welcome within 3 seconds");
    auto refuse = [&](const std::string& why) {
        // The disconnect has to go out immediately, because `fail` destroys the ENet host next and
        // a queued notice would be lost with it.
        enet_peer_disconnect_now(server, proto::reasonLeft);
        fail(why);
    };
    if (!welcome) refuse("the host sent no valid welcome");
    // `deliver` compares these identifiers to accept a message, so they must be set and distinct.
    // A WELCOME giving 7 to both sides is refused, for instance.
    if (welcome->yourId == 0 || welcome->hostId == 0 || welcome->yourId == welcome->hostId)
        refuse("the host gave invalid player identifiers");
    // The WELCOME carries at most 255 bytes of the name.
    if (!requiredSession.empty() &&
        welcome->sessionName != proto::cutName(requiredSession, proto::maxText))
        refuse("the host holds the session " + welcome->sessionName + ", not " + requiredSession);
    // Replaces ENet's default time-outs for the running session. Unacknowledged reliable data ends
    // the connection after 5 seconds at the latest, or from 2 seconds on once the retries have
    // backed off far enough. The host sets the same values.
    enet_peer_timeout(server, 32, 2000, 5000);
    peer = server;
    hosting = false;
    messages = TokenBucket(messageBurst, messagesPerSecond, Clock::now());
    sessionName = welcome->sessionName;
    instance = wanted;
    // Same order as on the host's side: own player first, remote player second.
    players.push_back({welcome->yourId, player, false});
    players.push_back({welcome->hostId, welcome->hostName, true});
    if (handlers.playerJoined) handlers.playerJoined();
}

// Repeats the search until a joinable session with a matching name answers or the time runs out.
// The first match decides: if joining it fails, the SessionError goes to the caller and no other
// entry is tried. The waits inside `join` start afresh and are not cut by this deadline.
void Session::Impl::searchAndJoin(const std::vector<std::uint32_t>& targets,
                                  std::uint16_t discovery, const std::string& player,
                                  const std::string& requiredSession) {
    close();
    DiscoverySearch search;
    auto end = Clock::now() + connectTimeout;
    if (!search.start(targets, discovery))
        throw SessionError("The local network cannot be searched");
    // An INFO carries only the first 32 bytes of the name; the WELCOME checks the rest.
    const std::string listedName = proto::cutName(requiredSession, proto::maxInfoName);
    while (Clock::now() < end) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        // Short polls let an answer be acted on quickly. With 350 ms left the poll waits 20 ms;
        // with less than one millisecond left, `left` is 0 and is raised to 1.
        bool running = search.poll(static_cast<int>(std::clamp<long long>(left, 1, 20)));
        for (const FoundSession& f : search.found()) {
            if (!f.info.joinable) continue;
            if (!requiredSession.empty() && f.info.sessionName != listedName) continue;
            join(f.sessionAddress(), f.info.instance, player, requiredSession);
            return;
        }
        // Nothing joinable answered this search: ask again, with a new nonce.
        if (!running) search.start(targets, discovery);
    }
    throw SessionError(requiredSession.empty()
                           ? std::string("No session to join was found on the local network")
                           : "No session " + requiredSession +
                                 " to join was found on the local network");
}

// The answer given to searching machines. The session is joinable while the host is alone; joins
// still under way do not count, so it stays listed until a good HELLO takes the place.
proto::Info Session::Impl::info() const {
    proto::Info i;
    i.joinable = players.size() < 2;
    i.instance = instance;
    i.port = port;
    i.sessionName = sessionName;
    for (const auto& p : players) i.players.push_back(p.name);
    return i;
}

// Never waits: ENet is serviced with a time-out of 0, and the number of rounds is bounded so that
// steady traffic cannot hold the caller here.
void Session::Impl::service() {
    if (!host) return;
    if (hosting) {
        responder.service([this] { return info(); });
        auto now = Clock::now();
        // Connected machines that have not sent a HELLO in time are turned away. `i` stays put
        // after an erase because the next entry moves into its position, and the peer pointer is
        // copied out first because the erase removes the entry holding it.
        for (std::size_t i = 0; i < pending.size();) {
            if (now - pending[i].since >= helloTimeout) {
                ENetPeer* late = pending[i].peer;
                pending.erase(pending.begin() + static_cast<long>(i));
                refuse(late, proto::reasonBadHello);
            } else {
                ++i;
            }
        }
    }
    // Each round reads up to 256 datagrams and queues their events; the events are then
    // handled without more reading. A handler may close the session: stop once it is gone.
    ENetEvent ev;
    for (int round = 0; host && round < roundsPerService; ++round) {
        // Runs before each read, so a handshake begun in the previous round is recorded, or
        // dropped as a duplicate, before more datagrams are taken in.
        if (hosting) sweepConnecting();
        if (enet_host_service(host, &ev, 0) <= 0) break;
        handle(ev);
        while (host && enet_host_check_events(host, &ev) > 0) handle(ev);
    }
    // The last read may have started handshakes without producing an event; this records them now,
    // so their time limit starts here and not at the next call.
    if (host && hosting) sweepConnecting();
}

// `except` leaves out the peer being examined, so that it does not count as its own duplicate.
bool Session::Impl::halfOpenFrom(enet_uint32 address, const ENetPeer* except) const {
    return std::any_of(halfOpen.begin(), halfOpen.end(), [&](const Connecting& c) {
        return c.peer != except && c.peer->address.host == address;
    });
}

bool Session::Impl::pendingFrom(enet_uint32 address) const {
    return std::any_of(pending.begin(), pending.end(),
                       [&](const Pending& p) { return p.peer->address.host == address; });
}

// ENet raises no event for a handshake that has only begun, so the peer slots are scanned
// directly. Each address gets one handshake at a time, and each handshake gets `halfOpenLimit`
// from the sweep that first saw it.
void Session::Impl::sweepConnecting() {
    auto now = Clock::now();
    // Entries whose handshake completed (a connect event follows) or whose slot was reused.
    std::erase_if(halfOpen, [](const Connecting& c) {
        // A slot keeps its address when ENet reuses it, so the pointer alone cannot identify a
        // connection; `connectID` tells the old one from the new. Removing stale entries first
        // lets the search below compare pointers only.
        return c.peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
               c.peer->connectID != c.connectId;
    });
    for (ENetPeer* p = host->peers; p < host->peers + host->peerCount; ++p) {
        if (p->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) continue;
        auto known = std::find_if(halfOpen.begin(), halfOpen.end(),
                                  [p](const Connecting& c) { return c.peer == p; });
        if (known == halfOpen.end()) {
            // A second handshake under way from one address: dropped silently, as one that
            // never completes is; its machine, if real, tries again.
            if (halfOpenFrom(p->address.host, p))
                enet_peer_reset(p);
            else
                halfOpen.push_back({p, p->connectID, now});
        } else if (now - known->since >= halfOpenLimit) {
            halfOpen.erase(known);
            enet_peer_reset(p);
        }
    }
}

// Starts an orderly disconnect carrying the reason, which the other machine shows through
// `reasonText`. The slot is freed later, and the resulting event is ignored because callers have
// already taken the peer out of `pending`.
void Session::Impl::refuse(ENetPeer* p, proto::Reason reason) {
    enet_peer_disconnect(p, reason);
}

// Accepts a message only if it runs from the remote player to the local one, and drops others
// silently. The rate limit comes after that check, so misaddressed messages use none of the
// allowance. The handler must not keep the data pointer, which is good only during the call.
void Session::Impl::deliver(const ENetPacket* packet) {
    if (players.size() != 2) return;
    auto m = proto::decodeMessage(bytesOf(packet));
    if (!m || m->from != players[1].id || m->to != players[0].id) return;
    if (!messages.take(Clock::now())) return;
    if (handlers.message) handlers.message(m->data.data(), m->data.size());
}

// A received packet belongs to the receiver of the event, so the guard destroys it on every path,
// including a throwing handler. This holds even if the handler closes the session, since the
// packet has already left ENet's queues.
void Session::Impl::handle(ENetEvent& ev) {
    struct PacketGuard {
        ENetPacket* p;
        ~PacketGuard() {
            if (p) enet_packet_destroy(p);
        }
    } guard{ev.type == ENET_EVENT_TYPE_RECEIVE ? ev.packet : nullptr};
    // Every packet of the protocol is reliable: one that comes otherwise is not ours.
    if (ev.type == ENET_EVENT_TYPE_RECEIVE && !(ev.packet->flags & ENET_PACKET_FLAG_RELIABLE))
        return;
    if (hosting)
        handleHost(ev);
    else
        handleJoin(ev);
}

// A connection starts in `pending`, and its first packet must be a valid HELLO to make it `peer`.
// Events from a peer that is in neither place, such as one just refused, fall through without
// effect.
void Session::Impl::handleHost(ENetEvent& ev) {
    auto findPending = [&] {
        return std::find_if(pending.begin(), pending.end(),
                            [&](const Pending& p) { return p.peer == ev.peer; });
    };
    switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            std::erase_if(halfOpen, [&](const Connecting& c) { return c.peer == ev.peer; });
            // A refused or silent machine frees its slot within about 2 s, even when it
            // never acknowledges the refusal.
            enet_peer_timeout(ev.peer, 32, 1000, 2000);
            if (ev.data != proto::connectTag) {
                auto now = Clock::now();
                // Limits the notice to one a second, since an outdated machine that keeps trying
                // would otherwise flood the log. The refusal itself is sent each time.
                if (now - versionNoticeAt >= std::chrono::seconds(1)) {
                    versionNoticeAt = now;
                    std::fprintf(
                        stderr,
                        "varnok: refused a join from %s: that machine runs another "
                        "version of the session protocol (this one speaks %u)\n",
                        toString({ntohl(ev.peer->address.host), ev.peer->address.port}).c_str(),
                        static_cast<unsigned>(proto::version));
                }
                refuse(ev.peer, proto::reasonVersion);
            } else if (peer || pendingFrom(ev.peer->address.host)) {
                // Taken, or one address trying to hold a second join under way.
                refuse(ev.peer, proto::reasonFull);
            } else {
                pending.push_back({ev.peer, Clock::now()});
            }
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            auto p = findPending();
            if (p != pending.end()) {
                // The entry goes before the HELLO is decoded, so a connection has one attempt, and
                // the loop below does not refuse the machine that has just won the place.
                pending.erase(p);
                auto hello = proto::decodeHello(bytesOf(ev.packet));
                static const proto::Guid zero{};
                // A default instance in the HELLO matches any session; `open` sends it for a typed
                // address, where no search has supplied one. A machine that came through a search
                // names the instance it found and is refused if the session has since been
                // replaced.
                if (!hello || hello->app != proto::appGuid ||
                    (hello->instance != zero && hello->instance != instance)) {
                    refuse(ev.peer, proto::reasonBadHello);
                    return;
                }
                // The first good HELLO takes the place; every other join under way is full.
                for (const Pending& other : pending) refuse(other.peer, proto::reasonFull);
                pending.clear();
                peer = ev.peer;
                std::uint32_t id = drawId(players.front().id);
                // The WELCOME must precede `playerJoined`: a handler may send at once, and the
                // joining side takes the first packet it receives as the WELCOME.
                sendPacket(host, peer,
                           proto::encodeWelcome(
                               {id, players.front().id, sessionName, players.front().name}));
                enet_peer_timeout(peer, 32, 2000, 5000);
                messages = TokenBucket(messageBurst, messagesPerSecond, Clock::now());
                players.push_back({id, hello->playerName, true});
                if (handlers.playerJoined) handlers.playerJoined();
            } else if (ev.peer == peer) {
                deliver(ev.packet);
            }
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            auto p = findPending();
            if (p != pending.end()) {
                pending.erase(p);
            } else if (ev.peer == peer) {
                // Left (reason 1) or timed out: either way the session goes on and a new
                // player may join.
                peer = nullptr;
                // The handler still sees the departing player in `players`, and the entry is
                // removed afterwards. The test is needed because the handler may have closed the
                // session, which empties the list.
                raise(handlers.playerLeft, [this] {
                    if (host && players.size() > 1) players.pop_back();
                });
            }
            break;
        }
        default:
            break;
    }
}

void Session::Impl::handleJoin(ENetEvent& ev) {
    if (ev.peer != peer) return;
    switch (ev.type) {
        case ENET_EVENT_TYPE_RECEIVE:
            deliver(ev.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            peer = nullptr;
            // A deliberate departure by the host leaves this side open with its own player alone.
            // Other endings, a time-out among them, close the session after `sessionLost` returns.
            if (ev.data == proto::reasonLeft) {
                raise(handlers.playerLeft, [this] {
                    if (host && players.size() > 1) players.pop_back();
                });
            } else {
                // The session lived on the host: it is gone.
                raise(handlers.sessionLost, [this] { reset(); });
            }
            break;
        default:
            break;
    }
}

// Does nothing when there is no remote player, when `to` is not that player, or when encoding
// yields no bytes. The caller gets no signal in these cases.
void Session::Impl::send(std::uint32_t to, const std::uint8_t* data, std::size_t size) {
    if (!host || !peer || players.size() < 2 || to != players[1].id) return;
    proto::Bytes bytes = proto::encodeMessage(players[0].id, to, {data, size});
    if (!bytes.empty()) sendPacket(host, peer, bytes);
}

// Tells every connected machine that this one is leaving, then waits for confirmations up to
// `leaveTimeout`. No handler is called, and packets arriving meanwhile are discarded. On a closed
// session it returns at once, so repeated calls are harmless.
void Session::Impl::close() {
    if (!host) return;
    std::vector<ENetPeer*> leaving;
    if (peer) {
        // disconnect_later sends what is queued first; a plain disconnect would drop it.
        enet_peer_disconnect_later(peer, proto::reasonLeft);
        leaving.push_back(peer);
    }
    for (const Pending& p : pending) {
        enet_peer_disconnect(p.peer, proto::reasonLeft);
        leaving.push_back(p.peer);
    }
    auto end = Clock::now() + leaveTimeout;
    while (!leaving.empty()) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        ENetEvent ev;
        int r = enet_host_service(host, &ev, static_cast<enet_uint32>(left));
        if (r < 0) break;
        if (r == 0) continue;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) std::erase(leaving, ev.peer);
    }
    reset();
}

// Destroying the ENet host notifies nobody, which is why `close` does its waiting first. `peer`,
// `pending` and `halfOpen` point into the host's peer array and must be cleared together with it.
// It also works on a partly opened session, as the failure paths need.
void Session::Impl::reset() {
    if (host) enet_host_destroy(host);
    host = nullptr;
    peer = nullptr;
    pending.clear();
    halfOpen.clear();
    hosting = false;
    responder.close();
    if (epollFd >= 0) ::close(epollFd);
    epollFd = -1;
    players.clear();
}

// The session as the program sees it.

Session::Session() : impl_(std::make_unique<Impl>(handlers)) {}

Session::~Session() {
    impl_->close();
}

// Chooses between hosting, joining a given address and searching the network. The call blocks
// while joining, and a SessionError leaves no session open.
void Session::open(const LobbySettings& s) {
    impl_->close();
    if (s.mode == LobbySettings::Mode::create) {
        impl_->create(s.session, s.player, s.port, s.discovery);
        return;
    }
    // An empty name means any session will do; a name is demanded only when the settings actually
    // gave one.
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

// The returned object refers to this session's implementation, so it must not outlive the session.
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

// The counter belongs to the ENet host, so it starts again with each opening. It has 32 bits and
// wraps after 4 GiB.
std::uint32_t Session::wireBytesSent() const {
    return impl_->host ? impl_->host->totalSentData : 0;
}

std::uint32_t Session::wireBytesReceived() const {
    return impl_->host ? impl_->host->totalReceivedData : 0;
}

// The dialog's view of the session: its choices become creates, searches and joins.
struct Session::Impl::DialogAdapter : DialogBackend {
    explicit DialogAdapter(Session::Impl& impl) : impl_(impl) {}

    // As in the other dialog calls that return text, an empty string means success and anything
    // else is the message to show.
    std::string createSession(const std::string& session, const std::string& player) override {
        return attempt([&] {
            impl_.create(session, player, proto::defaultSessionPort, proto::defaultDiscoveryPort);
        });
    }
    // An empty address searches by broadcast on the local interfaces; otherwise only the given
    // machine is asked. Earlier results are cleared before the new search starts, so an old index
    // cannot be joined.
    std::string startSearch(const std::string& address) override {
        std::vector<std::uint32_t> targets;
        if (address.empty()) {
            targets = interfaceBroadcasts();
            if (targets.empty()) return "This machine has no local network to search";
        } else {
            auto ip = resolveIpv4(address);
            if (!ip) return "The address " + address + " cannot be found";
            targets.push_back(*ip);
        }
        search_.clearFound();
        shown_.clear();
        if (!search_.start(targets, proto::defaultDiscoveryPort))
            return "The local network cannot be searched";
        return {};
    }
    // `shown_` and `found` are filled in step, so a row in the dialog is an index into `shown_`.
    // If the search holds a full session followed by a joinable one, the joinable one becomes row
    // 0 in both.
    bool pollSearch(std::vector<DialogSession>& found) override {
        bool running = search_.poll(0);
        shown_.clear();
        found.clear();
        for (const FoundSession& f : search_.found()) {
            if (!f.info.joinable) continue;
            shown_.push_back(f);
            found.push_back({f.info.sessionName, toString(f.source), f.info.players});
        }
        return running;
    }
    std::string joinSession(std::size_t index, const std::string& player) override {
        if (index >= shown_.size()) return "That session is no longer offered";
        FoundSession f = shown_[index];
        // No name is required here, because the instance from the search already ties the join to
        // the chosen session.
        return attempt(
            [&] { impl_.join(f.sessionAddress(), f.info.instance, player, std::string()); });
    }

    template <class F>
    std::string attempt(F&& f) {
        // Only SessionError becomes text; other exceptions, including those thrown by a
        // `playerJoined` handler, pass through to the dialog's caller.
        try {
            f();
            return {};
        } catch (const SessionError& e) {
            return e.what();
        }
    }

    Session::Impl& impl_;
    DiscoverySearch search_;
    std::vector<FoundSession> shown_;
};

std::unique_ptr<DialogBackend> Session::Impl::dialogBackend() {
    return std::make_unique<DialogAdapter>(*this);
}

}  // namespace varnok
