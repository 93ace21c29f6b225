/*
 * Runs a two-player session over ENet, as its host or as the machine that joins. create and join
 * both drop the old session first, and join blocks until the host's WELCOME is checked. From then
 * on service drives everything: it takes ENet's events without waiting, and handle passes them to
 * the host or the joining side, which call the handlers. players[0] is this machine's own player
 * and players[1] the other one; sending and receiving rely on that order. close says goodbye
 * first, while reset drops everything at once.
 */
#include "platform/SessionImpl.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace varnok {

namespace {

// A throw inside call_once leaves the flag unset, so a later session tries again. The clean-up is
// registered after success, so a failed start is not undone at exit.
void initEnet() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) throw SessionError("The network cannot be initialised");
        std::atexit(enet_deinitialize);
    });
}

// enet_peer_send takes over the packet when it succeeds; on failure it is still ours and must be
// destroyed. The flush sends it now instead of at the next service.
void sendPacket(ENetHost* host, ENetPeer* to, const proto::Bytes& bytes) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (p && enet_peer_send(to, 0, p) != 0) enet_packet_destroy(p);
    enet_host_flush(host);
}

// The span borrows the packet's memory and must not be used after the packet is destroyed.
std::span<const std::uint8_t> bytesOf(const ENetPacket* p) {
    return {p->data, p->dataLength};
}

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

// The handlers are kept by reference and must outlive this object.
Session::Impl::Impl(SessionHandlers& h) : handlers(h) {}

// With another machine connected this can block for up to leaveTimeout, 1 s, while close waits for
// the goodbye to be acknowledged.
Session::Impl::~Impl() {
    close();
}

// Draws again until the id is neither 0 nor `other`. join refuses a WELCOME that breaks either
// rule, because messages are matched by the two ids. Passing 0 as `other` excludes just 0.
std::uint32_t Session::Impl::drawId(std::uint32_t other) {
    std::uint32_t id;
    do id = static_cast<std::uint32_t>(rng());
    while (id == 0 || id == other);
    return id;
}

// Needs epollFd open. The descriptor is watched for incoming data alone.
void Session::Impl::watch(int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
}

void Session::Impl::create(const std::string& session, const std::string& player,
                           std::uint16_t gport, std::uint16_t discovery) {
    close();
    initEnet();
    std::string failed = session + " cannot be opened";
    ENetAddress address{ENET_HOST_ANY, gport};
    // Two peers: the joined player and one spare slot, so that a third machine is told
    // "full" at once instead of waiting for a time-out.
    host = enet_host_create(&address, 2, 1, 0, 0);
    if (!host) throw SessionError(failed);
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0 || !responder.open(discovery)) {
        // The ENet host already holds its port here; reset gives it back, so a later create can
        // bind it again.
        reset();
        throw SessionError(failed);
    }
    watch(host->socket);
    watch(responder.fd());
    hosting = true;
    port = gport;
    sessionName = session;
    // A new random instance for each hosted session: a HELLO meant for an earlier one no longer
    // matches and is refused in handleHost.
    for (auto& b : instance) b = static_cast<std::uint8_t>(rng());
    players.push_back({drawId(0), player, false});
    if (handlers.addPlayer) handlers.addPlayer();
}

void Session::Impl::join(Endpoint at, const proto::Guid& wanted, const std::string& player,
                         const std::string& requiredSession) {
    close();
    initEnet();
    // No address makes this a client host: one peer slot, one channel and no bandwidth limits.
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
    // ENet wants the address in network byte order but the port in host order, so just the address
    // is converted.
    ENetAddress address{htonl(at.ip), at.port};
    // The tag travels with the connect request and reaches the host as the event's data, where
    // handleHost compares it before anything else.
    ENetPeer* server = enet_host_connect(host, &address, 1, proto::connectTag);
    if (!server) {
        reset();
        throw SessionError("Cannot connect to " + toString(at));
    }
    // Never returns: it frees the host and throws. `server` points into that host and is invalid
    // afterwards.
    auto fail = [&](const std::string& why) {
        reset();
        throw SessionError("Cannot join the session at " + toString(at) + ": " + why);
    };
    // Serves events until onEvent accepts one, or returns false at the deadline. The deadline is
    // fixed at the start, so unwanted events do not extend it: with a limit of 3000 ms and an
    // event after 1200 ms, the next wait is at most 1800 ms.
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
        // The host looks at the tag and at its free place after ENet has connected the two
        // machines, so its refusals normally arrive during this wait and not the one before.
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) fail(reasonText(ev.data));
        if (ev.type != ENET_EVENT_TYPE_RECEIVE) return false;
        // A packet that does not decode also ends the wait; welcome then stays empty and is
        // refused below.
        welcome = proto::decodeWelcome(bytesOf(ev.packet));
        enet_packet_destroy(ev.packet);
        return true;  // the host's first packet must be the WELCOME
    });
    if (!answered) fail("no welcome within 3 seconds");
    // disconnect_now sends the notice at once and waits for no answer. It must come before fail,
    // which destroys the peer.
    auto refuse = [&](const std::string& why) {
        enet_peer_disconnect_now(server, proto::reasonLeft);
        fail(why);
    };
    if (!welcome) refuse("the host sent no valid welcome");
    if (welcome->yourId == 0 || welcome->hostId == 0 || welcome->yourId == welcome->hostId)
        refuse("the host gave invalid player identifiers");
    // The WELCOME carries at most 255 bytes of the name.
    if (!requiredSession.empty() &&
        welcome->sessionName != proto::cutName(requiredSession, proto::maxText))
        refuse("the host holds the session " + welcome->sessionName + ", not " + requiredSession);
    // ENet gives up on reliable data left unacknowledged for 5 s, or for as little as 2 s once its
    // retries have backed off far enough. handleHost sets the same limits for the joined player.
    enet_peer_timeout(server, 32, 2000, 5000);
    peer = server;
    hosting = false;
    sessionName = welcome->sessionName;
    instance = wanted;
    // Own player first, the host second: handleJoin and send pick the ids by position. The handler
    // is called last, when the session is complete and can already send.
    players.push_back({welcome->yourId, player, false});
    players.push_back({welcome->hostId, welcome->hostName, true});
    if (handlers.addPlayer) handlers.addPlayer();
}

// The 3 s limit covers the search. A join begun near its end still has its own two waits, and an
// error from it goes straight to the caller without another host being tried.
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
        // Waits in short steps to look at the answers between them. With 2500 ms left it polls for
        // 20, with 7 left for 7, and with less than a whole millisecond left for 1.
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

// Joinable while the host is alone. A machine that is connected but has not sent its HELLO is not
// yet in players and does not change this.
proto::Info Session::Impl::info() const {
    proto::Info i;
    i.joinable = players.size() < 2;
    i.instance = instance;
    i.port = port;
    i.sessionName = sessionName;
    for (const auto& p : players) i.players.push_back(p.name);
    return i;
}

void Session::Impl::service() {
    if (!host) return;
    if (hosting) {
        responder.service([this] { return info(); });
        // A machine that connects and stays silent would keep others out, because one pending join
        // blocks the next. It is turned away after 3 s.
        if (pending && Clock::now() - pendingSince >= helloTimeout) {
            enet_peer_disconnect(pending, proto::reasonBadHello);
            // Cleared at once, so the place is free before the disconnect completes. The later
            // disconnect event matches neither pending nor peer and is ignored.
            pending = nullptr;
        }
    }
    ENetEvent ev;
    // A handler may close the session: stop as soon as it is gone.
    while (host && enet_host_service(host, &ev, 0) > 0) handle(ev);
}

void Session::Impl::handle(ENetEvent& ev) {
    // Frees a received packet on every way out, also when a handler throws. The packet belongs to
    // the event and not to the host, so this still works after a handler has closed the session.
    struct PacketGuard {
        ENetPacket* p;
        ~PacketGuard() {
            if (p) enet_packet_destroy(p);
        }
    } guard{ev.type == ENET_EVENT_TYPE_RECEIVE ? ev.packet : nullptr};
    if (hosting)
        handleHost(ev);
    else
        handleJoin(ev);
}

// A machine moves from connected (pending) to joined (peer) by a valid HELLO. Packets from a
// machine that is neither are dropped, which covers refused ones whose disconnect is still under
// way.
void Session::Impl::handleHost(ENetEvent& ev) {
    switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            // A refused or silent machine frees its slot within about 2 s, even when it
            // never acknowledges the refusal.
            enet_peer_timeout(ev.peer, 32, 1000, 2000);
            if (ev.data != proto::connectTag) {
                enet_peer_disconnect(ev.peer, proto::reasonVersion);
            } else if (peer || pending) {
                enet_peer_disconnect(ev.peer, proto::reasonFull);
            } else {
                pending = ev.peer;
                pendingSince = Clock::now();
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (ev.peer == pending) {
                auto hello = proto::decodeHello(bytesOf(ev.packet));
                // An all-zero instance in the HELLO accepts whatever session is held here; another
                // value must equal this session's instance.
                static const proto::Guid zero{};
                if (!hello || hello->app != proto::appGuid ||
                    (hello->instance != zero && hello->instance != instance)) {
                    enet_peer_disconnect(ev.peer, proto::reasonBadHello);
                    pending = nullptr;
                    return;
                }
                pending = nullptr;
                peer = ev.peer;
                std::uint32_t id = drawId(players.front().id);
                // The WELCOME goes out before addPlayer runs: the joiner takes the first packet as
                // the WELCOME, and the handler may send messages. Reliable packets on one channel
                // arrive in order.
                sendPacket(host, peer,
                           proto::encodeWelcome(
                               {id, players.front().id, sessionName, players.front().name}));
                // Replaces the shorter limits set at connect, which suit a machine that has not
                // joined yet.
                enet_peer_timeout(peer, 32, 2000, 5000);
                players.push_back({id, hello->playerName, true});
                if (handlers.addPlayer) handlers.addPlayer();
            } else if (ev.peer == peer && players.size() == 2) {
                // A message counts when it names the other player as sender and this machine's
                // player as receiver; others are dropped silently.
                auto m = proto::decodeMessage(bytesOf(ev.packet));
                if (m && m->from == players[1].id && m->to == players[0].id && handlers.message)
                    handlers.message(m->data.data(), m->data.size());
            }
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (ev.peer == pending) {
                pending = nullptr;
            } else if (ev.peer == peer) {
                // Left (reason 1) or timed out: either way the session goes on and a new
                // player may join.
                peer = nullptr;
                raise(handlers.deletePlayer, [this] {
                    // A handler that closed the session has already emptied players, so the check
                    // keeps pop_back off an empty list.
                    if (host && players.size() > 1) players.pop_back();
                });
            }
            break;
        default:
            break;
    }
}

void Session::Impl::handleJoin(ENetEvent& ev) {
    if (ev.peer != peer) return;
    switch (ev.type) {
        case ENET_EVENT_TYPE_RECEIVE:
            if (players.size() == 2) {
                auto m = proto::decodeMessage(bytesOf(ev.packet));
                if (m && m->from == players[1].id && m->to == players[0].id && handlers.message)
                    handlers.message(m->data.data(), m->data.size());
            }
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            peer = nullptr;
            // A host that leaves on purpose just takes its player away: this side stays open with
            // its own player alone, and send does nothing. Other reasons, a time-out among them,
            // end the session. There reset runs after the handler, which thus still finds the
            // session open.
            if (ev.data == proto::reasonLeft) {
                raise(handlers.deletePlayer, [this] {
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

// Drops the data without an error when nobody has joined, when `to` is not the other player, or
// when the encoded message comes back empty.
void Session::Impl::send(std::uint32_t to, const std::uint8_t* data, std::size_t size) {
    if (!host || !peer || players.size() < 2 || to != players[1].id) return;
    proto::Bytes bytes = proto::encodeMessage(players[0].id, to, {data, size});
    if (!bytes.empty()) sendPacket(host, peer, bytes);
}

// Does nothing when no session is open. Otherwise it tells the connected machines and waits up to
// 1 s for them to acknowledge, then drops everything. Events are consumed here and not passed to
// handle, so no handler is called.
void Session::Impl::close() {
    if (!host) return;
    std::vector<ENetPeer*> leaving;
    if (peer) {
        // disconnect_later sends what is queued first; a plain disconnect would drop it.
        enet_peer_disconnect_later(peer, proto::reasonLeft);
        leaving.push_back(peer);
    }
    if (pending) {
        // A pending machine has been sent nothing yet, so the plain disconnect loses no data.
        enet_peer_disconnect(pending, proto::reasonLeft);
        leaving.push_back(pending);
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
        // ENet reports the disconnect once the other side acknowledges it or times out. When both
        // entries are gone the loop ends before its deadline.
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) std::erase(leaving, ev.peer);
    }
    reset();
}

// Also cleans up after a half-finished create or join. Both peers live in the host's memory, so
// their pointers are cleared with it. sessionName and instance keep their old values until the
// next create or join sets them.
void Session::Impl::reset() {
    if (host) enet_host_destroy(host);
    host = nullptr;
    peer = nullptr;
    pending = nullptr;
    hosting = false;
    responder.close();
    // The leading :: is needed: a plain close would name this class's own method.
    if (epollFd >= 0) ::close(epollFd);
    epollFd = -1;
    players.clear();
}

}  // namespace varnok
