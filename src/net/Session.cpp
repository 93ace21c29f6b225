/*
 * Runs a session of two players over a Transport: one machine hosts, the other joins by address or
 * through a datagram search. Session passes its calls to Impl, where service() reads events and
 * handleHost() or handleJoin() acts on them. players[0] is the local player and players[1] the far
 * one, while peer is the far one's link, or 0 without one. Opening closes what was open before,
 * and reset() clears the transport, links and players together. Handlers run inside service() and
 * may close the session, so the transport is checked again after they return.
 */
#include "net/Session.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "net/DialogPages.h"
#include "net/SessionImpl.h"

namespace varnok {

namespace {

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
        // A handler that is not set counts as one that returned, so the cleanup still runs.
        if (handler) handler();
    } catch (...) {
        after();
        throw;
    }
    after();
}

// A time already past gives 0. Parts of a millisecond are cut off, so 0.9 ms left also gives 0 and
// counts as over.
int millisecondsUntil(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now())
                    .count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

}  // namespace

Session::Impl::Impl(SessionHandlers& h, std::unique_ptr<Network> n)
    : handlers(h), network(std::move(n)) {}

Session::Impl::~Impl() {
    close();
}

// Never gives 0 or other. The host draws its own id with other = 0 and the joining player's with
// its own id, so the two differ, which join() checks on its side.
std::uint32_t Session::Impl::drawId(std::uint32_t other) {
    std::uint32_t id;
    do id = static_cast<std::uint32_t>(rng());
    while (id == 0 || id == other);
    return id;
}

void Session::Impl::checkQuit() {
    if (handlers.quitRequested && handlers.quitRequested()) {
        // Drops the transport without the farewell that close() waits for, so the quit takes
        // effect at once.
        reset();
        throw SessionAbort();
    }
}

void Session::Impl::create(const std::string& session, const std::string& player,
                           std::uint16_t gamePort, std::uint16_t discovery) {
    close();
    std::string failed = session + " cannot be opened";
    // Spare slots beyond the joined player, so that a third machine is told "full" at once
    // instead of waiting for a time-out, and so that machines that never complete a join
    // cannot keep a real one out.
    transport = network->host(gamePort, peerSlots, duplicatesPerAddress);
    if (!transport) throw SessionError(failed);
    if (!responder.open(*network, discovery)) {
        // The transport is already open here and must go too, or a failed create would leave half
        // a session.
        reset();
        throw SessionError(failed);
    }
    transport->wakeFor(responder.fd());
    hosting = true;
    // Read back from the transport, because a gamePort of 0 may have been replaced by a port it
    // chose.
    port = transport->port();
    sessionName = session;
    // New for each create, so a HELLO meant for an earlier session on the same port is told apart
    // and refused.
    for (auto& b : instance) b = static_cast<std::uint8_t>(rng());
    players.push_back({drawId(0), player, false});
    // The list holds only the host at this point; the handler is raised again when the second
    // player comes.
    if (handlers.playerJoined) handlers.playerJoined();
}

// Goes through connect, HELLO and WELCOME, with a separate time limit for the connect and for the
// answer. The session's fields are filled only after the WELCOME has passed all checks; until then
// a failure resets and throws, so a half-joined session is not left behind.
void Session::Impl::join(Endpoint at, const proto::Guid& wanted, const std::string& player,
                         const std::string& requiredSession) {
    close();
    transport = network->client();
    if (!transport)
        throw SessionError((requiredSession.empty() ? "The session" : requiredSession) +
                           " cannot be opened");
    PeerId server = transport->connect(at, proto::connectTag);
    if (!server) {
        reset();
        throw SessionError("Cannot connect to " + toString(at));
    }
    // Does not return: it throws after the reset, so the transport must not be used after it.
    auto fail = [&](const std::string& why) {
        reset();
        throw SessionError("Cannot join the session at " + toString(at) + ": " + why);
    };
    // Waits in turns, so that a quit request ends the join at once.
    auto waitFor = [&](Clock::duration limit, auto&& onEvent) {
        // The limit covers the whole wait, not each turn. Events that onEvent turns down do not
        // extend it, and false means that time ran out.
        auto end = Clock::now() + limit;
        for (;;) {
            checkQuit();
            int left = millisecondsUntil(end);
            if (left <= 0) return false;
            TransportEvent ev;
            int r = transport->service(ev, std::min(left, turnMs));
            if (r < 0) fail("the network failed");
            if (r == 0) continue;
            if (onEvent(ev)) return true;
        }
    };
    using Type = TransportEvent::Type;
    bool connected = waitFor(connectTimeout, [&](const TransportEvent& ev) {
        if (ev.type == Type::connect) return true;
        if (ev.type == Type::disconnect) fail(reasonText(ev.data));
        return false;
    });
    if (!connected) fail("no answer within 3 seconds");
    transport->send(server, proto::encodeHello(wanted, player));
    std::optional<proto::Welcome> welcome;
    bool answered = waitFor(welcomeTimeout, [&](const TransportEvent& ev) {
        if (ev.type == Type::disconnect) fail(reasonText(ev.data));
        // Events other than packets are passed over without ending the wait.
        if (ev.type != Type::receive) return false;
        if (ev.delivery != Delivery::reliable) return false;  // a WELCOME comes reliable
        // A packet that cannot be decoded also ends the wait, with welcome left empty, and is
        // refused below.
        welcome = proto::decodeWelcome(ev.packet);
        return true;  // the host's first packet must be the WELCOME
    });
    if (!answered) fail("no welcome within 3 seconds");
    auto refuse = [&](const std::string& why) {
        // Unlike fail() alone, this tells the host first, which has already given this machine the
        // place and would otherwise keep it until a time-out.
        transport->disconnectNow(server, proto::reasonLeft);
        fail(why);
    };
    if (!welcome) refuse("the host sent no valid welcome");
    // Messages are matched by these two ids, so they must be set and differ.
    if (welcome->yourId == 0 || welcome->hostId == 0 || welcome->yourId == welcome->hostId)
        refuse("the host gave invalid player identifiers");
    // The WELCOME carries at most 255 bytes of the name.
    if (!requiredSession.empty() &&
        welcome->sessionName != proto::cutName(requiredSession, proto::maxText))
        refuse("the host holds the session " + welcome->sessionName + ", not " + requiredSession);
    transport->setTimeout(server, playerTimeout.first, playerTimeout.second);
    peer = server;
    hosting = false;
    messages = TokenBucket(messageBurst, messagesPerSecond, Clock::now());
    sessionName = welcome->sessionName;
    // All zero after a join by address, where the host's instance was not known beforehand.
    instance = wanted;
    // The order matters: deliver() and send() take entry 0 as this machine and entry 1 as the
    // host.
    players.push_back({welcome->yourId, player, false});
    players.push_back({welcome->hostId, welcome->hostName, true});
    if (handlers.playerJoined) handlers.playerJoined();
}

// Looks for the first joinable session that fits and joins it. The time limit covers the search
// only, as join() has its own. If that join fails, its error ends the search too and no other
// session is tried.
void Session::Impl::searchAndJoin(const std::vector<std::uint32_t>& targets,
                                  std::uint16_t discovery, const std::string& player,
                                  const std::string& requiredSession) {
    close();
    DiscoverySearch search(*network);
    auto end = Clock::now() + connectTimeout;
    if (!search.start(targets, discovery))
        throw SessionError("The local network cannot be searched");
    // An INFO carries only the first 32 bytes of the name; the WELCOME checks the rest.
    const std::string listedName = proto::cutName(requiredSession, proto::maxInfoName);
    while (Clock::now() < end) {
        checkQuit();
        // At least 1 ms, so that a poll near the end still waits instead of spinning.
        bool running = search.poll(std::clamp(millisecondsUntil(end), 1, turnMs));
        for (const FoundSession& f : search.found()) {
            if (!f.info.joinable) continue;
            // Sessions whose names share the listed part pass here; join() then compares more of
            // the name.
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

proto::Info Session::Impl::info() const {
    proto::Info i;
    // Joins still under way are not counted, so a session listed as joinable may yet answer that
    // it is full.
    i.joinable = players.size() < 2;
    i.instance = instance;
    i.port = port;
    i.sessionName = sessionName;
    for (const auto& p : players) i.players.push_back(p.name);
    return i;
}

// Lets go of links that connected but sent no HELLO within helloTimeout.
void Session::Impl::dropSilent() {
    auto now = Clock::now();
    // The index moves on only when nothing was erased, since erasing shifts the next entry into
    // place i.
    for (std::size_t i = 0; i < pending.size();) {
        if (now - pending[i].since >= helloTimeout) {
            // Copied before the erase, which destroys the entry.
            PeerId late = pending[i].peer;
            pending.erase(pending.begin() + static_cast<long>(i));
            // The entry is there: a link enters held and pending together, and leaves held only
            // when it leaves pending or later. erase() with an end iterator would be undefined.
            held.erase(std::find_if(held.begin(), held.end(),
                                    [&](const Held& h) { return h.peer == late; }));
            // Told once and let go at once: a silent machine holds its slot no longer.
            transport->disconnectNow(late, proto::reasonBadHello);
        } else {
            ++i;
        }
    }
}

void Session::Impl::service() {
    if (!transport) return;
    std::uint32_t read = 0;
    if (hosting) {
        // The session is described when the responder asks, so an answer shows the players of that
        // moment.
        read += static_cast<std::uint32_t>(responder.service([this] { return info(); }));
        dropSilent();
    }
    // Each round reads what the socket holds (over ENet up to 256 datagrams) and queues its
    // events; the events are then handled without more reading. A round that emptied the
    // socket is the last. A handler may close the session: stop once it is gone.
    const std::uint32_t before = transport->datagramsReceived();
    TransportEvent ev;
    // The bound on rounds keeps a socket that refills as fast as it is read from holding the
    // caller here.
    for (int round = 0; transport && round < roundsPerService; ++round) {
        if (transport->service(ev, 0) <= 0) break;
        handle(ev);
        while (transport && transport->nextEvent(ev)) handle(ev);
        if (transport && !transport->readLimited()) break;
    }
    if (!transport) return;
    // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 4 gives 10.
    read += transport->datagramsReceived() - before;
    // More datagrams than this in one call keep quiet() false for the busyWatch time.
    if (read > busyDatagrams) busyUntil = Clock::now() + busyWatch;
    if (hosting)
        if (auto from = transport->takeVersionRefusal()) noteOtherVersion(*from);
}

// True only with a full session, no join under way and no recent burst. Once the far player has
// left, peer is 0 and the answer is false.
bool Session::Impl::quiet() const {
    if (!transport || !peer || players.size() != 2 || !pending.empty()) return false;
    return Clock::now() >= busyUntil;
}

std::size_t Session::Impl::heldFromRange(std::uint32_t ip) const {
    return static_cast<std::size_t>(std::count_if(
        held.begin(), held.end(), [&](const Held& h) { return h.ip >> 8 == ip >> 8; }));
}

void Session::Impl::noteOtherVersion(Endpoint from) {
    auto now = Clock::now();
    // One limit for all machines together, so repeated joins cannot flood the error output.
    if (now - versionNoticeAt < std::chrono::seconds(1)) return;
    versionNoticeAt = now;
    std::fprintf(stderr,
                 "varnok: refused a join from %s: that machine runs another "
                 "version of the session protocol (this one speaks %u)\n",
                 toString(from).c_str(), static_cast<unsigned>(proto::version));
}

bool Session::Impl::pendingFrom(std::uint32_t ip) const {
    return std::any_of(pending.begin(), pending.end(),
                       [&](const Pending& p) { return transport->address(p.peer).ip == ip; });
}

void Session::Impl::deliver(std::span<const std::uint8_t> packet) {
    // Checked first, because players[1] is read below.
    if (players.size() != 2) return;
    auto m = proto::decodeMessage(packet);
    // The message must name both ends as this session knows them; one that carries ids from an
    // earlier join is dropped.
    if (!m || m->from != players[1].id || m->to != players[0].id) return;
    // Asked only after the checks, so a malformed packet uses up no allowance. A message beyond
    // the rate is dropped, not kept for later.
    if (!messages.take(Clock::now())) return;
    // The data belongs to the local m, so a handler that needs it later must copy it.
    if (handlers.message) handlers.message(m->data.data(), m->data.size());
}

void Session::Impl::handle(const TransportEvent& ev) {
    // Every packet of the protocol comes reliable, but a MESSAGE may come newest-only: one
    // that comes otherwise is not ours.
    if (ev.type == TransportEvent::Type::receive && ev.delivery != Delivery::reliable &&
        !(ev.delivery == Delivery::newestOnly && !ev.packet.empty() &&
          ev.packet[0] == proto::packetMessage))
        return;
    if (hosting)
        handleHost(ev);
    else
        handleJoin(ev);
}

// A link goes from connect into pending and held, and its first packet decides: a good HELLO makes
// it peer, anything else ends it. held keeps it until it disconnects or is refused, which is what
// the limit per range counts.
void Session::Impl::handleHost(const TransportEvent& ev) {
    auto findPending = [&] {
        return std::find_if(pending.begin(), pending.end(),
                            [&](const Pending& p) { return p.peer == ev.peer; });
    };
    switch (ev.type) {
        case TransportEvent::Type::connect: {
            // A join that vanishes before its HELLO frees its slot within about 2 s.
            transport->setTimeout(ev.peer, strangerTimeout.first, strangerTimeout.second);
            const Endpoint from = transport->address(ev.peer);
            // With slotsPerRange links already held from 10.0.0.x, the next one from there is
            // refused, whatever its tag.
            if (heldFromRange(from.ip) >= slotsPerRange) {
                // Its range holds all it may: told once, and the slot is free at once.
                transport->disconnectNow(ev.peer, proto::reasonFull);
                break;
            }
            // A refused machine is told once and let go at once, so that refused machines
            // hold no slot at all.
            if (ev.data != proto::connectTag) {
                noteOtherVersion(from);
                transport->disconnectNow(ev.peer, proto::reasonVersion);
            } else if (peer || pendingFrom(from.ip)) {
                // Taken, or one address trying to hold a second join under way.
                transport->disconnectNow(ev.peer, proto::reasonFull);
            } else {
                // Always added with the pending entry; dropSilent() relies on finding both.
                held.push_back({ev.peer, from.ip});
                pending.push_back({ev.peer, Clock::now()});
            }
            break;
        }
        case TransportEvent::Type::receive: {
            auto p = findPending();
            if (p != pending.end()) {
                // Taken out before decoding, so a link has one try: a bad first packet cannot be
                // followed by a better one.
                pending.erase(p);
                auto hello = proto::decodeHello(ev.packet);
                static const proto::Guid zero{};
                if (!hello || hello->app != proto::appGuid ||
                    (hello->instance != zero && hello->instance != instance)) {
                    std::erase_if(held, [&](const Held& h) { return h.peer == ev.peer; });
                    transport->disconnectNow(ev.peer, proto::reasonBadHello);
                    return;
                }
                // The first good HELLO takes the place; every other join under way is full.
                for (const Pending& other : pending) {
                    // Their held entries go here because disconnectNow() is the end of the link,
                    // and a leftover would count against their range.
                    std::erase_if(held, [&](const Held& h) { return h.peer == other.peer; });
                    transport->disconnectNow(other.peer, proto::reasonFull);
                }
                pending.clear();
                peer = ev.peer;
                std::uint32_t id = drawId(players.front().id);
                // The receiver's id comes first, then the host's; join() reads them as yourId and
                // hostId.
                transport->send(peer, proto::encodeWelcome({id, players.front().id, sessionName,
                                                            players.front().name}));
                transport->setTimeout(peer, playerTimeout.first, playerTimeout.second);
                // A fresh allowance, so that what an earlier player used up does not count against
                // this one.
                messages = TokenBucket(messageBurst, messagesPerSecond, Clock::now());
                // Added before the handler runs, which therefore sees both players.
                players.push_back({id, hello->playerName, true});
                if (handlers.playerJoined) handlers.playerJoined();
            } else if (ev.peer == peer) {
                // A packet from a link that is neither pending nor the player is ignored.
                deliver(ev.packet);
            }
            break;
        }
        case TransportEvent::Type::disconnect: {
            std::erase_if(held, [&](const Held& h) { return h.peer == ev.peer; });
            auto p = findPending();
            if (p != pending.end()) {
                pending.erase(p);
            } else if (ev.peer == peer) {
                // Left (reason 1) or timed out: either way the session goes on and a new
                // player may join.
                peer = 0;
                // The handler still finds the leaving player in the list, and the entry goes
                // afterwards. peer is already 0, so a send() from the handler does nothing. If the
                // handler closed the session, the list is empty and is left alone.
                raise(handlers.playerLeft, [this] {
                    if (transport && players.size() > 1) players.pop_back();
                });
            }
            break;
        }
    }
}

void Session::Impl::handleJoin(const TransportEvent& ev) {
    if (ev.peer != peer) return;
    switch (ev.type) {
        case TransportEvent::Type::receive:
            deliver(ev.packet);
            break;
        case TransportEvent::Type::disconnect:
            peer = 0;
            // A host that says it left is reported as a player leaving, and the transport stays
            // open with only the local player listed. Another reason means the session itself is
            // lost.
            if (ev.data == proto::reasonLeft) {
                raise(handlers.playerLeft, [this] {
                    if (transport && players.size() > 1) players.pop_back();
                });
            } else {
                // The session lived on the host: it is gone.
                raise(handlers.sessionLost, [this] { reset(); });
            }
            break;
        // join() has already consumed the connect event, so there is nothing to do.
        case TransportEvent::Type::connect:
            break;
    }
}

void Session::Impl::send(std::uint32_t to, const std::uint8_t* data, std::size_t size,
                         Delivery how) {
    // Dropped without notice when no one is joined or to is not the far player's id.
    if (!transport || !peer || players.size() < 2 || to != players[1].id) return;
    proto::Bytes bytes = proto::encodeMessage(players[0].id, to, {data, size});
    // An empty encoding stands for a message that could not be built and is not sent.
    if (!bytes.empty()) transport->send(peer, bytes, how);
}

// Says goodbye to the player and to joins under way, then waits for their disconnect events up to
// one shared limit. It reads the transport directly, so no handler is raised, and other packets
// that arrive meanwhile are discarded.
void Session::Impl::close() {
    if (!transport) return;
    std::vector<PeerId> leaving;
    if (peer) {
        // Sends what is queued first; a plain disconnect would drop it.
        transport->disconnectLater(peer, proto::reasonLeft);
        leaving.push_back(peer);
    }
    for (const Pending& p : pending) {
        transport->disconnect(p.peer, proto::reasonLeft);
        leaving.push_back(p.peer);
    }
    auto end = Clock::now() + leaveTimeout;
    while (!leaving.empty()) {
        int left = millisecondsUntil(end);
        if (left <= 0) break;
        TransportEvent ev;
        int r = transport->service(ev, left);
        // On a failure the links still in leaving get their last word below.
        if (r < 0) break;
        if (r == 0) continue;
        if (ev.type == TransportEvent::Type::disconnect) std::erase(leaving, ev.peer);
    }
    // A peer that did not confirm in time (stalled, or the link lost the confirmation) is
    // told once more, at once, so that it need not wait for its time-out.
    for (PeerId p : leaving) transport->disconnectNow(p, proto::reasonLeft);
    reset();
}

// Sends no farewell of its own. The session's name and instance stay as they were until the next
// create or join overwrites them.
void Session::Impl::reset() {
    transport.reset();
    peer = 0;
    pending.clear();
    held.clear();
    hosting = false;
    port = 0;
    responder.close();
    players.clear();
}

// The session as the program sees it.

Session::Session(std::unique_ptr<Network> network)
    : impl_(std::make_unique<Impl>(handlers, std::move(network))) {}

Session::~Session() {
    // Impl's own destructor closes again, which returns at once because the transport is gone.
    impl_->close();
}

void Session::open(const LobbySettings& s) {
    impl_->close();
    if (s.mode == LobbySettings::Mode::create) {
        impl_->create(s.session, s.player, s.port, s.discovery);
        return;
    }
    // session has a default name, so it is demanded of the host only when the player really gave
    // one.
    std::string required = s.sessionGiven ? s.session : std::string();
    if (!s.address.empty()) {
        auto ip = impl_->network->resolveIpv4(s.address);
        if (!ip) throw SessionError("The address " + s.address + " cannot be found");
        // The zero instance tells the host that any session it holds will do; the name, if given,
        // is checked against the WELCOME.
        impl_->join({*ip, s.port}, proto::Guid{}, s.player, required);
        return;
    }
    std::vector<std::uint32_t> targets;
    if (!s.broadcast.empty())
        targets.push_back(*impl_->network->resolveIpv4(s.broadcast));
    else
        targets = impl_->network->interfaceBroadcasts();
    impl_->searchAndJoin(targets, s.discovery, s.player, required);
}

// The backend refers to this Session's Impl, so it must be destroyed before the Session.
std::unique_ptr<DialogBackend> Session::dialogBackend() {
    impl_->close();
    return impl_->dialogBackend();
}

bool Session::hosting() const {
    return impl_->isOpen() && impl_->hosting;
}

// 0 on the joining side as well, since only a host has a port to announce.
std::uint16_t Session::port() const {
    return hosting() ? impl_->port : 0;
}

bool Session::isOpen() const {
    return impl_->isOpen();
}

// A reference to the live list, which service() and close() change; copy it to keep it longer.
const std::vector<SessionPlayer>& Session::players() const {
    return impl_->players;
}

void Session::send(std::uint32_t to, const std::uint8_t* data, std::size_t size, Delivery how) {
    impl_->send(to, data, size, how);
}

void Session::service() {
    impl_->service();
}

// Ask again after each open or close: the descriptor belongs to the current transport, and -1
// means there is none.
int Session::socketFd() const {
    return impl_->transport ? impl_->transport->fd() : -1;
}

bool Session::socketQuiet() const {
    return impl_->quiet();
}

void Session::close() {
    impl_->close();
}

// Falls back to 0 once the session is closed, as the count goes with the transport.
std::uint32_t Session::wireBytesSent() const {
    return impl_->transport ? impl_->transport->bytesSent() : 0;
}

std::uint32_t Session::wireBytesReceived() const {
    return impl_->transport ? impl_->transport->bytesReceived() : 0;
}

// The dialog's view of the session: its choices become creates, searches and joins.
struct Session::Impl::DialogAdapter : DialogBackend {
    explicit DialogAdapter(Session::Impl& impl) : impl_(impl), search_(*impl.network) {}

    // An empty text means success, otherwise it is the error to show; joinSession() answers the
    // same way.
    std::string createSession(const std::string& session, const std::string& player) override {
        return attempt([&] {
            impl_.create(session, player, proto::defaultSessionPort, proto::defaultDiscoveryPort);
        });
    }
    std::string startSearch(const std::string& address) override {
        std::vector<std::uint32_t> targets;
        if (address.empty()) {
            targets = impl_.network->interfaceBroadcasts();
            if (targets.empty()) return "This machine has no local network to search";
        } else {
            auto ip = impl_.network->resolveIpv4(address);
            if (!ip) return "The address " + address + " cannot be found";
            targets.push_back(*ip);
        }
        // Results of the earlier search go first, so that an index from the old list cannot pick a
        // session any more.
        search_.clearFound();
        shown_.clear();
        if (!search_.start(targets, proto::defaultDiscoveryPort))
            return "The local network cannot be searched";
        return {};
    }
    bool pollSearch(std::vector<DialogSession>& found) override {
        bool running = search_.poll(0);
        // Rebuilt together with found, entry by entry, so that an index into what the dialog shows
        // is also an index into shown_. Sessions that cannot be joined are left out of both.
        shown_.clear();
        found.clear();
        for (const FoundSession& f : search_.found()) {
            if (!f.info.joinable) continue;
            shown_.push_back(f);
            found.push_back({f.info.sessionName, toString(f.source), f.info.players});
        }
        return running;
    }
    // A quit request during the join passes on as SessionAbort, which ends the dialog.
    std::string joinSession(std::size_t index, const std::string& player) override {
        // The list may have shrunk since the player last saw it.
        if (index >= shown_.size()) return "That session is no longer offered";
        // A copy, so the join does not depend on shown_ staying as it is.
        FoundSession f = shown_[index];
        return attempt(
            [&] { impl_.join(f.sessionAddress(), f.info.instance, player, std::string()); });
    }

    template <class F>
    std::string attempt(F&& f) {
        try {
            f();
            return {};
        } catch (const SessionError& e) {
            // Only a SessionError becomes text; other exceptions pass through to the caller.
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
