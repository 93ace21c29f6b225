// Our session against a foreign machine that knows only the wire protocol: raw ENet hosts
// and clients and plain UDP sockets on loopback, whose bytes are built and read here by
// hand rather than with our own codec.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

#include "EnetSessionKit.h"
#include "net/Discovery.h"
#include "platform/UdpSocket.h"

namespace varnok {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// This number is written by hand and goes into the datagrams built below. The literal bytes {0, 5,
// ...} that the tests compare with, and the neighbouring versions 1 to 4 and 6 in the search
// variants, depend on it and have to change with it.
constexpr std::uint16_t wireVersion = 5;                 // what this page of the protocol speaks
// With version 5 this is 0x56520005. RawEnet::connect() compares it with proto::connectTag to
// decide whether to ask for a cookie first, so if the two differed, the raw joiners here would
// connect with the bare tag instead.
constexpr std::uint32_t tag = 0x56520000 | wireVersion;  // "VR" and the version
// These sixteen bytes open the QUERY, INFO and COOKIE datagrams, and in a HELLO they follow the
// type byte.
const Bytes appId = {0xB9, 0x10, 0x5E, 0xBE, 0xF9, 0xAD, 0xA7, 0x41,
                     0xA8, 0x25, 0xAD, 0xD2, 0x9B, 0xC9, 0x5C, 0x34};
// Host byte order, to match Udp::Datagram::to, which is converted with ntohl.
constexpr std::uint32_t loopbackBroadcast = 0x7FFFFFFF;  // 127.255.255.255

// ---- bytes, written and read as the protocol page lays them out ----

void put16(Bytes& b, std::uint16_t v) {
    // High byte first: port 47740 is 0xBA7C and goes out as BA, then 7C.
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
// Writes the high byte first by shifting 24, 16, 8 and 0, so 0xA1B2C3D4 becomes A1 B2 C3 D4. The
// shift is signed because the loop ends when it reaches -8.
void put32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}
// The length takes one byte and counts bytes, not characters, so "Zoë" is written as 4 and then
// its four UTF-8 bytes. A text may therefore have at most 255 bytes here; there is no check, and
// 300 would be written as 44.
void putText(Bytes& b, std::string_view s) {
    b.push_back(static_cast<std::uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
// The top bytes are widened to 32 unsigned bits before the shift, because a plain byte would be
// promoted to int, and 0x80 or more moved up by 24 does not fit there. Reading past the end throws
// from at(), so a short datagram ends the test rather than giving a made-up number.
std::uint32_t get32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
           std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}
std::uint16_t get16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) << 8 | b.at(at + 1));
}
// The text at `at`, moving `at` past it.
std::string getText(const Bytes& b, std::size_t& at) {
    // The position moves by the length byte and the text together: a four-byte name at 44 leaves
    // it at 49, where the next text starts. parseInfo() and the WELCOME checks chain their reads
    // this way and then compare the final position with the size.
    std::size_t n = b.at(at);
    std::string s(b.begin() + static_cast<long>(at) + 1, b.begin() + static_cast<long>(at + 1 + n));
    at += 1 + n;
    return s;
}
// The range has to lie inside the bytes, since iterators are not checked; callers test the size
// first or slice a packet whose layout they know.
Bytes slice(const Bytes& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}
// Builds names of a known byte length: "é" is two bytes in UTF-8, so 16 times gives 32 bytes, and
// "€" is three, so 12 times gives 36.
Bytes repeat(std::string_view s, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), s.begin(), s.end());
    return out;
}
std::string str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Lays out the fixed 160 bytes: identifier at 0, version at 16, type 1 at 18, a zero at 19, the
// nonce at 20, and zeros from 24 on. isQuery() and the search tests read the same offsets.
Bytes query(std::uint32_t nonce) {
    Bytes q = appId;
    put16(q, wireVersion);
    q.push_back(1);
    q.push_back(0);
    put32(q, nonce);
    q.resize(160, 0);
    return q;
}
// After the type byte come the identifier at 1, the instance at 17 and the name's length at 33.
// The instance is all zero when the joiner was given an address and so has not learned one from an
// INFO.
Bytes hello(const Bytes& instance, std::string_view name) {
    Bytes b{1};
    b.insert(b.end(), appId.begin(), appId.end());
    b.insert(b.end(), instance.begin(), instance.end());
    putText(b, name);
    return b;
}
// The joiner's own id comes first, at 1, and the host's second, at 5; the two texts start at 9.
// Swapping the ids would make the joiner take itself for the host.
Bytes welcome(std::uint32_t you, std::uint32_t host, std::string_view session,
              std::string_view hostName) {
    Bytes b{2};
    put32(b, you);
    put32(b, host);
    putText(b, session);
    putText(b, hostName);
    return b;
}
// The header is nine bytes: type, sender at 1, receiver at 5. The data runs from 9 to the end of
// the packet with no length of its own, which is why the tests cut packets at offset 9.
Bytes message(std::uint32_t from, std::uint32_t to, const Bytes& data) {
    Bytes b{3};
    put32(b, from);
    put32(b, to);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// An INFO whose every field can be set wrong; the names are written as given, whatever
// the count says.
struct InfoSpec {
    // The defaults describe a valid, joinable session with one player. A test changes one thing at
    // a time, so that a rejected INFO points at the rule that rejected it.
    Bytes id = appId;
    std::uint16_t version = wireVersion;
    std::uint8_t type = 2, flags = 1;
    std::uint32_t nonce = 0;
    // Enough to tell sessions apart, since info() fills the other fifteen bytes with the same
    // value.
    std::uint8_t instance = 1;  // the first byte of the instance; the rest is fixed
    std::uint16_t port = 47740;
    std::uint8_t count = 1, most = 2;
    std::string session = "Duel";
    std::vector<std::string> names = {"Host"};
};
// Puts the nonce at 20, the instance at 24, the port at 40, the two counts at 42 and 43 and the
// session's name at 44. Nothing is made consistent: count can disagree with the number of names,
// and a name can be longer than the protocol allows.
Bytes info(const InfoSpec& s) {
    Bytes b = s.id;
    put16(b, s.version);
    b.push_back(s.type);
    b.push_back(s.flags);
    put32(b, s.nonce);
    b.push_back(s.instance);
    b.insert(b.end(), 15, 0x5A);
    put16(b, s.port);
    b.push_back(s.count);
    b.push_back(s.most);
    putText(b, s.session);
    for (const std::string& n : s.names) putText(b, n);
    return b;
}

// ---- a raw ENet machine ----

struct Event {
    // A copy of ENet's event that outlives the packet. For a connect, data is the number the other
    // side connected with; for a disconnect, it is the reason it gave.
    ENetEventType type = ENET_EVENT_TYPE_NONE;
    ENetPeer* peer = nullptr;
    std::uint32_t data = 0;
    Bytes packet;
};

// Plays the foreign machine in either role. It has no thread: ENet reads, acknowledges and sends
// again only while a test is inside next(), expect() or another call that services or flushes, so
// a test that waits for our session has to keep calling next() meanwhile.
class RawEnet {
  public:
    // Listening on a free loopback port, taking any channel count; or a client.
    explicit RawEnet(bool listen) {
        enet_initialize();
        // ENet wants the address in network order but the port in host order. Port 0 lets the
        // kernel choose, and port() reads the choice back from the host.
        ENetAddress a{htonl(INADDR_LOOPBACK), 0};
        // Two peers, and a channel limit of 0, which ENet takes as its maximum of 255. The
        // joiner's own choice of one channel is therefore visible in the peer, not cut down by
        // this side.
        host_ = enet_host_create(listen ? &a : nullptr, 2, 0, 0, 0);
        // ENet calls intercept with each datagram before parsing it, which is where requests that
        // are not ENet traffic can be answered.
        if (host_ && listen) host_->intercept = answerAnyCookie;
    }
    ~RawEnet() {
        // The pointer is null after vanish() has destroyed the host, and then there is nothing
        // left to free.
        if (host_) enet_host_destroy(host_);
    }
    RawEnet(const RawEnet&) = delete;
    RawEnet& operator=(const RawEnet&) = delete;

    bool ok() const { return host_ != nullptr; }
    int port() const { return host_->address.port; }
    // This version's tag asks for the host's cookie first and connects with it, as a
    // joining program does; any other data goes out as it is.
    ENetPeer* connect(int port, std::uint32_t data) {
        ENetAddress a{htonl(INADDR_LOOPBACK), static_cast<enet_uint16>(port)};
        // cookieConnect() needs an answer from the host, so a test has to have a Pump servicing
        // our session before it calls this, as the test thread is busy here.
        if (data == proto::connectTag) return cookieConnect(host_, a);
        return enet_host_connect(host_, &a, 1, data);
    }
    // The next event within `limit`, its packet copied out.
    std::optional<Event> next(milliseconds limit = milliseconds(3000)) {
        auto end = Clock::now() + limit;
        // The body runs before the clock is checked, so a limit of 0 still services the host once;
        // the loops that pass 0 rely on that. The continue below jumps to the time check, and a
        // call can outlast its limit by about the 5 ms of one service.
        do {
            ENetEvent ev;
            if (enet_host_service(host_, &ev, 5) <= 0) continue;
            // Acknowledge at once, as a machine that goes on servicing would.
            enet_host_flush(host_);
            Event e{ev.type, ev.peer, ev.data, {}};
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                // ENet hands the received packet over to the caller, who must destroy it, so the
                // bytes are copied out first.
                e.packet.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                enet_packet_destroy(ev.packet);
            }
            return e;
        } while (Clock::now() < end);
        return std::nullopt;
    }
    // The next event of this type; events of other types on the way fail the test.
    std::optional<Event> expect(ENetEventType type, milliseconds limit = milliseconds(3000)) {
        // Takes exactly one event. An event of the wrong type is used up as well as reported, and
        // the caller gets an empty result, which its ASSERT or null check turns into the end of
        // the test. Where a CONNECT may come before the awaited event, the tests use next()
        // instead.
        auto e = next(limit);
        if (!e) {
            ADD_FAILURE() << "no event of type " << type;
            return std::nullopt;
        }
        if (e->type != type) {
            ADD_FAILURE() << "event of type " << e->type << " (data " << e->data << ", "
                          << e->packet.size() << " bytes) instead of " << type;
            return std::nullopt;
        }
        return e;
    }
    void send(ENetPeer* to, const Bytes& b) {
        // Reliable packets on a single channel arrive in the order sent, which lets a test place a
        // good message after bad ones and know that the bad ones came first. The flush sends the
        // packet now instead of at the next service.
        enet_peer_send(to, 0, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
    }
    void disconnect(ENetPeer* peer, std::uint32_t reason) {
        // The call by itself just queues the disconnect; the flush puts it on the wire.
        enet_peer_disconnect(peer, reason);
        enet_host_flush(host_);
    }
    // Gone without a word: what it is sent from now on stays unanswered.
    void vanish() {
        // The flush lets out acknowledgements still owed, so that what was received before counts
        // as delivered. Destroying the host then tells the peers nothing. Afterwards only ok() and
        // the destructor may be used, since the other methods need the host.
        enet_host_flush(host_);
        enet_host_destroy(host_);
        host_ = nullptr;
    }

  private:
    ENetHost* host_ = nullptr;
};

// ---- a plain UDP socket ----

// Bound to a free port on every local address; records each datagram with the address it
// was sent to and hands it to `answer`, on a thread of its own.
class Udp {
  public:
    struct Datagram {
        // Taken when the datagram was read and before the answer runs, so an answer that sleeps
        // does not move its own timestamp.
        Clock::time_point at;
        Bytes bytes;
        sockaddr_in from{};
        std::uint32_t to = 0;  // the destination address, host order
    };
    using Answer = std::function<void(Udp&, const Datagram&)>;

    explicit Udp(Answer answer = {})
        : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), answer_(std::move(answer)) {
        int one = 1;
        // Asks the kernel to attach the destination address to each datagram. Without it a
        // broadcast could not be told from a datagram sent straight to 127.0.0.1.
        setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        socklen_t len = sizeof a;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~Udp() {
        // The thread is joined before the descriptor is closed, because run() polls it until it
        // sees the flag, within about 5 ms when idle. What the answer captures by reference has to
        // be declared before the Udp, so that it is still there until this join.
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    void sendTo(const sockaddr_in& to, const Bytes& b) {
        // Sends from the bound socket, so the receiver sees port() as the source. The search takes
        // the source port as part of a session's identity.
        sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    void sendTo(int port, const Bytes& b) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        sendTo(a, b);
    }
    std::vector<Datagram> received() const {
        // Returns a copy made under the lock, as run() may be adding datagrams at the same time.
        std::lock_guard lock(mutex_);
        return got_;
    }

  private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The short wait exists for the sake of the stop flag, which would not be seen during
            // a blocking read.
            if (poll(&p, 1, 5) <= 0) continue;
            Datagram d;
            std::uint8_t buf[2048];
            iovec iov{buf, sizeof buf};
            alignas(cmsghdr) char control[256];
            msghdr m{};
            m.msg_name = &d.from;
            m.msg_namelen = sizeof d.from;
            m.msg_iov = &iov;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            ssize_t n = recvmsg(fd_, &m, 0);
            if (n < 0) continue;
            d.at = Clock::now();
            d.bytes.assign(buf, buf + n);
            // The kernel returns the destination as one of possibly several control messages, so
            // the list is walked for the IP_PKTINFO one. Its data is copied out because it need
            // not be aligned for the struct.
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
                if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
                in_pktinfo pi;
                std::memcpy(&pi, CMSG_DATA(c), sizeof pi);
                d.to = ntohl(pi.ipi_addr.s_addr);
            }
            // The answer runs on this thread and without the lock, so it may call received(). The
            // datagram is recorded after it returns, and while it runs no further datagram is
            // read.
            if (answer_) answer_(*this, d);
            std::lock_guard lock(mutex_);
            got_.push_back(std::move(d));
        }
    }

    int fd_;
    int port_ = 0;
    Answer answer_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Datagram> got_;
    std::thread thread_;
};

bool isQuery(const Bytes& q) {
    // The size is compared first, which keeps the slice and the index inside the bytes. The
    // version is not looked at; the test that cares about it checks bytes 16 to 19 itself.
    return q.size() == 160 && slice(q, 0, 16) == appId && q[18] == 1;
}

// ---- our session, opened on a thread of its own while the test plays the other side ----

std::future<void> openAsync(Session& s, std::string lobby) {
    // The session is captured by reference and the lobby text by value. A future from std::async
    // waits in its destructor, so the session must be declared before it; if an ASSERT leaves the
    // test early, the opening still finishes before the session is destroyed.
    return std::async(std::launch::async, [&s, lobby] { openWith(s, lobby); });
}
// The SessionError's text, or "" when opening succeeded.
std::string errorOf(std::future<void>& f) {
    try {
        // get() waits for the opening to end, rethrows what it threw and empties the future, so
        // this can be called once for each opening, and ready() only before it. Exceptions other
        // than SessionError pass through and fail the test.
        f.get();
        return "";
    } catch (const SessionError& e) {
        return e.what();
    }
}
bool ready(std::future<void>& f) {
    // A wait of zero just asks for the state, so the test can go on servicing its raw host between
    // two looks.
    return f.wait_for(milliseconds(0)) == std::future_status::ready;
}
std::string joinAt(const RawEnet& raw, const std::string& extra = "") {
    return "mode=join;player=Zoë;address=127.0.0.1;port=" + std::to_string(raw.port()) + extra;
}

// Takes our joiner in: its connect, its HELLO, then `reply`. Returns the joiner's peer.
ENetPeer* admit(RawEnet& raw, const Bytes& reply, Bytes* helloSeen = nullptr) {
    // Has to run while openAsync() is at work, since each step waits for the joiner's next one.
    // The reply goes out after the HELLO has been read. On a wrong or missing event it returns
    // null, with the failure already recorded by expect().
    auto c = raw.expect(ENET_EVENT_TYPE_CONNECT);
    if (!c) return nullptr;
    auto h = raw.expect(ENET_EVENT_TYPE_RECEIVE);
    if (!h) return nullptr;
    if (helloSeen) *helloSeen = h->packet;
    raw.send(c->peer, reply);
    return c->peer;
}

// ==== our joining machine against a raw host ====

TEST(SessionWire, JoinerConnectsTaggedOnOneChannelAndHelloCarriesTheChosenInstance) {
    // The same join twice, by address and by search. The difference on the wire is the instance in
    // the HELLO: sixteen zero bytes by address, and the one from the chosen INFO by search.
    for (bool search : {false, true}) {
        SCOPED_TRACE(search ? "search" : "address");
        RawEnet raw(true);
        ASSERT_TRUE(raw.ok());
        const Bytes found = {7, 6, 5, 4, 3, 2, 1, 0, 9, 9, 9, 9, 8, 8, 8, 8};
        // Answers every QUERY with a joinable session at the raw host, instance `found`.
        Udp discovery([&](Udp& self, const Udp::Datagram& d) {
            if (!isQuery(d.bytes)) return;
            InfoSpec s;
            s.nonce = get32(d.bytes, 20);
            s.port = static_cast<std::uint16_t>(raw.port());
            Bytes b = info(s);
            // Replaces the whole sixteen-byte instance that info() wrote at offset 24, so the
            // HELLO can be checked against a value whose bytes are not all alike.
            std::copy(found.begin(), found.end(), b.begin() + 24);
            self.sendTo(d.from, b);
        });
        std::string lobby = search ? "mode=join;player=Zoë;broadcast=127.255.255.255;discovery=" +
                                         std::to_string(discovery.port())
                                   : joinAt(raw);
        EnetSession guest;
        Recorder events(guest);
        auto done = openAsync(guest, lobby);

        auto c = raw.expect(ENET_EVENT_TYPE_CONNECT);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->data, 7u);                // the cookie the raw host gave
        EXPECT_EQ(c->peer->channelCount, 1u);  // the raw host would take up to 255
        auto h = raw.expect(ENET_EVENT_TYPE_RECEIVE);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->packet, hello(search ? found : Bytes(16, 0), "Zoë"));
        raw.send(c->peer, welcome(0xA1B2C3D4, 0x01020304, "Duel", "Hostess"));
        EXPECT_EQ(errorOf(done), "");
        EXPECT_EQ(events.events, (std::vector<std::string>{"add 2"}));
        ASSERT_EQ(guest.players().size(), 2u);
        EXPECT_EQ(guest.players()[0].id, 0xA1B2C3D4u);
        EXPECT_EQ(guest.players()[0].name, "Zoë");
        EXPECT_EQ(guest.players()[1].id, 0x01020304u);
        EXPECT_EQ(guest.players()[1].name, "Hostess");
    }
}

// The cookie's round trip is the joiner's first sample of the link: a CONNECT that is not
// answered goes again after three of them, doubling, where ENet's default waits 500 ms and
// then 1 s more.
TEST(SessionWire, JoinerSendsItsConnectAgainAtThePaceOfTheCookiesRoundTrip) {
    constexpr auto roundTrip = milliseconds(60);
    Udp host([&](Udp& self, const Udp::Datagram& d) {
        // A COOKIE REQUEST is 24 bytes with type 3 at offset 18. The CONNECTs that follow are
        // recorded but left unanswered, which forces the joiner to send them again.
        if (d.bytes.size() != 24 || d.bytes[18] != 3) return;  // COOKIE REQUEST
        // Holding the answer back for 60 ms is what the joiner measures as its round trip.
        std::this_thread::sleep_for(roundTrip);
        Bytes cookie = appId;
        put16(cookie, wireVersion);
        cookie.push_back(4);  // COOKIE
        cookie.push_back(0);
        // The cookie's value sits at offset 20, behind the same 20-byte head as in a QUERY, and
        // makes the datagram 24 bytes long.
        put32(cookie, 7);
        self.sendTo(d.from, cookie);
    });
    EnetSession guest;
    auto done = openAsync(
        guest, "mode=join;player=Zoë;address=127.0.0.1;port=" + std::to_string(host.port()));
    EXPECT_NE(errorOf(done).find("no answer within 3 seconds"), std::string::npos);
    std::vector<Clock::time_point> connects;
    // ENet's header here is four bytes, the peer id and the sent time, so the first command is at
    // offset 4 with its number in the low four bits; 2 is CONNECT. The COOKIE REQUESTs in the list
    // are not counted, because their fifth byte is 0xF9 from the identifier, whose low bits are 9.
    for (const Udp::Datagram& d : host.received())
        if (d.bytes.size() > 4 && (d.bytes[4] & 0x0F) == 2) connects.push_back(d.at);  // CONNECT
    ASSERT_GE(connects.size(), 3u);
    // 180 ms, then 360 ms: the third goes within 0.8 s of the first (ENet's own after 1.5 s).
    EXPECT_LE(connects[2] - connects[0], milliseconds(800));
    // The resend is due after three round trips, 180 ms. Asking for just two of them, 120 ms,
    // leaves room for timing noise and still catches a joiner that repeats at once.
    EXPECT_GE(connects[1] - connects[0], 2 * roundTrip);
}

TEST(SessionWire, JoinerGivesUpClearlyWithinItsTimeLimits) {
    struct Case {
        const char* what;
        bool afterHello;  // else on the connect
        int reason;       // the host's disconnect; -1: it stays silent
        const char* errorHas;
        // Bounds on the time from the raw host's CONNECT event to the end of the opening. The
        // lower one is a little under the 3 s limit, because the two sides do not start their
        // clocks at the same instant.
        milliseconds least, most;
    };
    const Case cases[] = {
        {"silent", true, -1, "no welcome within 3 seconds", milliseconds(2900), milliseconds(4500)},
        {"version", false, 3, "the host runs another version", milliseconds(0), milliseconds(1500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawEnet raw(true);
        EnetSession guest;
        auto done = openAsync(guest, joinAt(raw));
        auto conn = raw.expect(ENET_EVENT_TYPE_CONNECT);
        ASSERT_TRUE(conn);
        auto start = Clock::now();
        // The silent host reads the HELLO and then says nothing. In the other case the HELLO may
        // still arrive, and the loop below swallows it. That loop also keeps the raw host
        // acknowledging, so the joiner fails for the missing WELCOME and not for a dead link.
        if (c.afterHello) {
            ASSERT_TRUE(raw.expect(ENET_EVENT_TYPE_RECEIVE));
        }
        if (c.reason >= 0) raw.disconnect(conn->peer, static_cast<std::uint32_t>(c.reason));
        while (!ready(done) && Clock::now() - start < milliseconds(8000)) raw.next(milliseconds(5));
        ASSERT_TRUE(ready(done)) << "still opening";
        auto took = Clock::now() - start;
        std::string error = errorOf(done);
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
        EXPECT_GE(took, c.least);
        EXPECT_LE(took, c.most);
        EXPECT_FALSE(guest.isOpen());
    }
}

TEST(SessionWire, JoinerTakesOnlyWellAddressedMessagesInOrderAndSendsAtOnce) {
    RawEnet raw(true);
    EnetSession guest;
    Recorder events(guest);
    auto done = openAsync(guest, joinAt(raw));
    const std::uint32_t me = 0xA0A0A0A1, host = 0xB0B0B0B2;
    // By the time the opening has succeeded the reply has been sent and the HELLO read, so from
    // here on the raw host sees just what the test makes the guest send.
    ENetPeer* peer = admit(raw, welcome(me, host, "Duel", "Host"));
    ASSERT_EQ(errorOf(done), "");
    ASSERT_TRUE(peer);

    // The smallest and the largest data a MESSAGE may carry here, 1 and 1024 bytes, and one size
    // in between. They differ in length and content, so the comparison below also shows their
    // order.
    const Bytes one = {1}, full(1024, 0xEE), frame(144, 0x44);
    Bytes unknown = message(host, me, one);
    unknown[0] = 9;
    // Nine bytes of header with nothing behind them; shortHeader breaks off inside the sender's
    // id.
    Bytes headerOnly = message(host, me, {});
    Bytes shortHeader = {3, 0xB0, 0xB0};
    const std::vector<Bytes> sent = {
        message(host, me, one),
        message(host + 1, me, one),  // from someone else
        message(host, me + 1, one),  // to someone else
        message(me, host, one),      // turned round
        unknown,                     // an unknown type
        headerOnly,                  // no data
        shortHeader,
        {},                                 // empty
        welcome(me, host, "Duel", "Host"),  // a second welcome
        message(host, me, full),
        hello(Bytes(16, 0), "Host"),
        message(host, me, frame),
        // Longer than the largest packet of the protocol: ENet never takes it (nor what the
        // peer sends after it), so it comes last.
        message(host, me, Bytes(1025, 1)),
    };
    for (const Bytes& b : sent) raw.send(peer, b);
    const std::vector<Bytes> good = {one, full, frame};
    ASSERT_TRUE(serviceUntil({&guest}, [&] { return events.messages.size() >= good.size(); }));
    // Goes on servicing for 200 ms after the third good message, so that anything wrongly taken
    // from the packet behind it would still show up. The condition is false throughout, which
    // makes this a plain timed wait.
    serviceUntil(
        {&guest}, [] { return false; }, milliseconds(200));
    EXPECT_EQ(events.messages, good);
    EXPECT_EQ(events.events, (std::vector<std::string>{"add 2"}));

    // What the joiner sends leaves at once, with no servicing of its own.
    for (const Bytes& b : good) guest.send(host, b.data(), b.size());
    for (const Bytes& b : good) {
        auto e = raw.expect(ENET_EVENT_TYPE_RECEIVE, milliseconds(1000));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->packet, message(me, host, b));
    }
}

TEST(SessionWire, JoinerHearsTheHostLeaveOrLoseTheSession) {
    struct Case {
        std::uint32_t reason;
        const char* event;
        bool stillOpen;
    };
    // After the join only "left" means the player left; anything else is a lost session.
    const Case cases[] = {
        {1, "delete 2", true}, {0, "lost", false}, {2, "lost", false},
        {3, "lost", false},    {4, "lost", false}, {77, "lost", false},
    };
    // A new raw host and guest for each reason, since a disconnect uses up the connection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        RawEnet raw(true);
        EnetSession guest;
        Recorder events(guest);
        auto done = openAsync(guest, joinAt(raw));
        ENetPeer* peer = admit(raw, welcome(5, 6, "Duel", "Host"));
        ASSERT_EQ(errorOf(done), "");
        raw.disconnect(peer, c.reason);
        ASSERT_TRUE(serviceUntil({&guest}, [&] {
            // The raw host has to be serviced as well, or its disconnect could not be sent again
            // if it were lost.
            raw.next(milliseconds(0));
            return events.events.size() >= 2;
        }));
        EXPECT_EQ(events.events, (std::vector<std::string>{"add 2", c.event}));
        EXPECT_EQ(guest.isOpen(), c.stillOpen);
        // After "left" the guest remains in an open session with itself as the one player; after a
        // lost session the list is empty.
        EXPECT_EQ(guest.players().size(), c.stillOpen ? 1u : 0u);
    }
}

TEST(SessionWire, LeavingSendsWhatIsQueuedThenSaysLeftWithinThreeSeconds) {
    for (bool hostAnswers : {true, false}) {
        SCOPED_TRACE(hostAnswers ? "host answers" : "host vanished");
        RawEnet raw(true);
        EnetSession guest;
        auto done = openAsync(guest, joinAt(raw));
        admit(raw, welcome(5, 6, "Duel", "Host"));
        ASSERT_EQ(errorOf(done), "");
        // The messages below are then sent to a host that acknowledges nothing, so close() has to
        // give up by its own time limit.
        if (!hostAnswers) raw.vanish();
        std::vector<Bytes> sent;
        for (std::uint8_t i = 0; i < 20; ++i) {
            // Each of the twenty messages is filled with its own number, so a missing, repeated or
            // misplaced one makes the lists differ.
            sent.push_back(Bytes(144, i));
            guest.send(6, sent.back().data(), sent.back().size());
        }
        auto start = Clock::now();
        // close() runs on a thread of its own because it waits for the raw host's
        // acknowledgements, which come from the loop below on this thread.
        auto closing = std::async(std::launch::async, [&] { guest.close(); });
        std::vector<Bytes> got;
        std::optional<std::uint32_t> reason;
        while (hostAnswers && !reason) {
            auto e = raw.next(milliseconds(2000));
            if (!e) break;
            // Drops the nine header bytes and keeps the data. As the loop ends at the disconnect,
            // the comparison with what was sent also proves that the queue was emptied before the
            // leave.
            if (e->type == ENET_EVENT_TYPE_RECEIVE) got.push_back(slice(e->packet, 9, 144));
            if (e->type == ENET_EVENT_TYPE_DISCONNECT) reason = e->data;
        }
        closing.get();
        EXPECT_LE(Clock::now() - start, milliseconds(3500));
        EXPECT_FALSE(guest.isOpen());
        if (hostAnswers) {
            EXPECT_EQ(got, sent);
            // Reason 1 is "left", the same that the joiner reads as a player going.
            EXPECT_EQ(reason, 1u);
        }
    }
}

// ==== our search against raw answering machines ====

TEST(SessionWire, SearchAsksThreeTimesThenAgainWithANewNonceUntilItGivesUp) {
    RawEnet raw(true);  // where the answers point: nobody may connect, they are not joinable
    Udp discovery([&](Udp& self, const Udp::Datagram& d) {
        if (!isQuery(d.bytes)) return;
        InfoSpec s;
        s.nonce = get32(d.bytes, 20);
        s.port = static_cast<std::uint16_t>(raw.port());
        // A full session: the joinable bit is clear and two of two places are taken. The search
        // hears valid answers and still has nothing to join, so it must go on asking.
        s.flags = 0;
        s.count = 2;
        s.names = {"Host", "Other"};
        self.sendTo(d.from, info(s));
    });
    EnetSession guest;
    auto start = Clock::now();
    auto done = openAsync(guest, "mode=join;player=Zoë;broadcast=127.255.255.255;discovery=" +
                                     std::to_string(discovery.port()));
    bool connected = false;
    while (!ready(done) && Clock::now() - start < milliseconds(8000)) {
        // Takes any event with next(), so an unwanted connect is noted and judged at the end,
        // after the search has run its full time.
        auto e = raw.next(milliseconds(10));
        if (e && e->type == ENET_EVENT_TYPE_CONNECT) connected = true;
    }
    ASSERT_TRUE(ready(done));
    auto took = Clock::now() - start;
    EXPECT_EQ(errorOf(done), "No session to join was found on the local network");
    EXPECT_GE(took, milliseconds(2900));
    EXPECT_LE(took, milliseconds(4000));
    EXPECT_FALSE(connected);

    // Group the QUERYs by nonce, in order of arrival.
    std::vector<std::vector<Udp::Datagram>> searches;
    // Everything that reached the discovery port is checked, not just what looks like a QUERY, so
    // a malformed or stray datagram fails here.
    for (const Udp::Datagram& d : discovery.received()) {
        ASSERT_EQ(d.bytes.size(), 160u);
        EXPECT_EQ(slice(d.bytes, 0, 16), appId);
        EXPECT_EQ(slice(d.bytes, 16, 4), (Bytes{0, 5, 1, 0}));  // version 5, QUERY, zero
        // The padding: 160 bytes less the 24 of the head.
        EXPECT_EQ(slice(d.bytes, 24, 136), Bytes(136, 0));
        EXPECT_EQ(d.to, loopbackBroadcast);
        // Starts a new group when the nonce differs from the last group's. Just neighbours are
        // compared, so QUERYs of two searches mixed together would give more than two groups and
        // fail the count below.
        if (searches.empty() || get32(searches.back()[0].bytes, 20) != get32(d.bytes, 20))
            searches.emplace_back();
        searches.back().push_back(d);
    }
    // 0, 300 and 600 ms; answers taken until 1600 ms; again at 1600, 1900 and 2200 ms; the
    // second search's collection would end after the 3 s limit.
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_NE(get32(searches[0][0].bytes, 20), get32(searches[1][0].bytes, 20));
    for (const auto& s : searches) {
        ASSERT_EQ(s.size(), 3u);
        for (std::size_t i = 1; i < s.size(); ++i) {
            // The pause is nominally 300 ms. The range takes in some early reading and the delays
            // of a busy machine.
            EXPECT_GE(s[i].at - s[i - 1].at, milliseconds(280));
            EXPECT_LE(s[i].at - s[i - 1].at, milliseconds(600));
        }
    }
    // From the third QUERY at 600 ms to the next search at 1600 ms is 1000 ms, the time in which
    // late answers are still collected.
    EXPECT_GE(searches[1][0].at - searches[0][2].at, milliseconds(980));
    EXPECT_LE(searches[1][0].at - searches[0][2].at, milliseconds(1400));
}

TEST(SessionWire, SearchListsOnlyValidTimelyAnswersMergedBySourceAndInstance) {
    struct Variant {
        const char* what;
        std::function<void(InfoSpec&)> change;
        int lengthChange;  // bytes added (or, negative, cut) at the end
        bool listed;
    };
    const std::string longest = str(repeat("é", 16));  // 32 bytes
    // Each variant departs from a valid INFO in one respect. The order of the first three matters:
    // the expected list below picks out index 1 as the one that is not joinable and index 2 as the
    // one with the long name.
    const std::vector<Variant> variants = {
        {"good", [](InfoSpec&) {}, 0, true},
        {"fullSession",
         [](InfoSpec& s) {
             s.flags = 0, s.count = 2;
             s.names = {"Host", "Guest"};
         },
         0, true},
        {"namesAtTheLimit",
         [&](InfoSpec& s) {
             s.session = longest;
             s.names = {longest};
         },
         0, true},
        {"wrongNonce", [](InfoSpec& s) { s.nonce ^= 1; }, 0, false},
        {"typeQuery", [](InfoSpec& s) { s.type = 1; }, 0, false},
        {"otherIdentifier", [](InfoSpec& s) { s.id[15] ^= 1; }, 0, false},
        {"version1", [](InfoSpec& s) { s.version = 1; }, 0, false},
        {"version2", [](InfoSpec& s) { s.version = 2; }, 0, false},
        {"version3", [](InfoSpec& s) { s.version = 3; }, 0, false},
        {"version4", [](InfoSpec& s) { s.version = 4; }, 0, false},
        {"version6", [](InfoSpec& s) { s.version = 6; }, 0, false},
        {"trailingByte", [](InfoSpec&) {}, 1, false},
        {"lastByteMissing", [](InfoSpec&) {}, -1, false},
        {"countAboveNames", [](InfoSpec& s) { s.count = 2; }, 0, false},
        {"countBelowNames",
         [](InfoSpec& s) {
             s.names = {"Host", "Guest"};
         },
         0, false},
        {"playersAboveMost",
         [](InfoSpec& s) {
             // Count and names agree, so the one thing wrong is that two players exceed a maximum
             // of one.
             s.count = 2, s.most = 1;
             s.names = {"Host", "Guest"};
         },
         0, false},
        {"mostAboveTwo",
         [](InfoSpec& s) {
             // The counts and the names agree with each other here, which leaves the maximum of
             // three as the reason to reject it.
             s.count = 3, s.most = 3;
             s.names = {"A", "B", "C"};
         },
         0, false},
        {"sessionName33", [&](InfoSpec& s) { s.session = longest + "x"; }, 0, false},
        {"playerName33", [&](InfoSpec& s) { s.names = {longest + "x"}; }, 0, false},
        {"badUtf8", [](InfoSpec& s) { s.names = {"\xC3\x28"}; }, 0, false},
        {"overlongUtf8", [](InfoSpec& s) { s.session = "\xC0\xAF"; }, 0, false},
        {"surrogate", [](InfoSpec& s) { s.names = {"\xED\xA0\x80"}; }, 0, false},
        {"controlC0", [](InfoSpec& s) { s.names = {"a\x07z"}; }, 0, false},
        {"controlDel", [](InfoSpec& s) { s.session = "\x7F"; }, 0, false},
        {"controlC1", [](InfoSpec& s) { s.names = {"\xC2\x85"}; }, 0, false},
    };
    // Gives variant i the instance 10 + i, which stays clear of the 1 and 99 used elsewhere in
    // this test. The session is named after the variant before the change is applied, so a variant
    // can set its own name and a wrongly listed one shows which it was.
    auto variantInfo = [&](std::size_t i, std::uint32_t nonce) {
        InfoSpec s;
        s.nonce = nonce;
        s.instance = static_cast<std::uint8_t>(10 + i);
        s.session = variants[i].what;
        variants[i].change(s);
        Bytes b = info(s);
        if (variants[i].lengthChange > 0) b.insert(b.end(), variants[i].lengthChange, 0);
        // The cut removes the last byte of the last name, whose length byte then promises more
        // than is there.
        if (variants[i].lengthChange < 0) b.resize(b.size() - 1);
        return b;
    };
    // Guards the searcher's address and the nonce, which the answering thread writes and this
    // thread reads for the late answer.
    std::mutex mutex;
    sockaddr_in searcher{};
    std::uint32_t nonce = 0;
    // Declared before the Udp below, whose answer sends through it, so it is destroyed after that
    // one's thread has ended.
    Udp other;  // a second source that answers with the first one's instance
    Udp first([&](Udp& self, const Udp::Datagram& d) {
        if (!isQuery(d.bytes)) return;
        {
            std::lock_guard lock(mutex);
            searcher = d.from, nonce = get32(d.bytes, 20);
        }
        // The QUERY is repeated within a search, so this whole set of answers comes more than
        // once. The list must still hold one entry for each source and instance, with the latest
        // content: "Newest", not "Older".
        InfoSpec same;
        same.nonce = get32(d.bytes, 20);
        same.instance = 1;
        same.session = "Older";
        self.sendTo(d.from, info(same));
        same.session = "Newest";
        self.sendTo(d.from, info(same));  // the same source and instance: replaces the above
        same.session = "Elsewhere";
        // The same instance from another port counts as another session.
        other.sendTo(d.from, info(same));
        for (std::size_t i = 0; i < variants.size(); ++i)
            self.sendTo(d.from, variantInfo(i, get32(d.bytes, 20)));
    });

    auto network = systemNetwork();
    DiscoverySearch search(*network);
    ASSERT_TRUE(search.start({INADDR_LOOPBACK}, static_cast<std::uint16_t>(first.port())));
    // poll() returns false once the time for answers is over; until then it takes in what has
    // come.
    while (search.poll(20)) {
    }
    // An answer that comes after the search ended, with its nonce.
    std::vector<FoundSession> before = search.found();
    // Valid in every field and with the right nonce, so its lateness is the one reason not to list
    // it. Instance 99 would make it an entry of its own if it were taken.
    InfoSpec late;
    late.instance = 99;
    {
        std::lock_guard lock(mutex);
        late.nonce = nonce;
        first.sendTo(searcher, info(late));
    }
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_FALSE(search.poll(50));

    using Entry = std::tuple<int, int, std::string, bool>;  // source port, instance, name
    std::vector<Entry> got,
        want = {{first.port(), 1, "Newest", true}, {other.port(), 1, "Elsewhere", true}};
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (!variants[i].listed) continue;
        // Variant 2 replaced its session name with the 32-byte one; the other listed variants kept
        // their own label as the name. In the entry below, i != 1 is the expected joinable flag,
        // false for the full session.
        std::string name = i == 2 ? longest : variants[i].what;
        want.emplace_back(first.port(), 10 + i, name, i != 1);
    }
    for (const FoundSession& f : search.found()) {
        EXPECT_EQ(f.source.ip, INADDR_LOOPBACK);
        got.emplace_back(f.source.port, f.info.instance[0], f.info.sessionName, f.info.joinable);
    }
    // Sorted on both sides, because the order in which sessions are listed is not what is tested.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(search.found().size(), before.size());
}

TEST(SessionWire, ASessionNamedLongerThanTheWireHoldsIsJoinedByItsFullName) {
    // An INFO carries the first 32 bytes of the name and a WELCOME the first 255; a joiner
    // that asks for the whole name must still find it, and only it.
    const std::string forty = str(repeat("Wüstenfuchs ", 4)) + "Ab";  // 52 bytes
    const std::string long300 = str(repeat("é", 150));                // 300 bytes
    struct Case {
        const char* what;
        std::string hosted, asked;
        // Called through a pointer, where default arguments do not apply, so the call below passes
        // the player and the extra part itself.
        std::string (*lobby)(int, const std::string&, const std::string&);
        bool joins;
    };
    // The last case asks for a name that shares its first 40 bytes with the hosted one. The 32
    // bytes in the INFO are therefore equal, and the difference shows only in the longer name of
    // the WELCOME.
    const Case cases[] = {
        {"search52", forty, forty, searchLobby, true},
        {"address52", forty, forty, addressLobby, true},
        {"search300", long300, long300, searchLobby, true},
        {"address300", long300, long300, addressLobby, true},
        {"searchSamePrefix", forty, forty.substr(0, 40) + "Zz", searchLobby, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = freePortPair();
        EnetSession host, guest;
        openWith(host, hostLobby(port, "Host", ";session=" + c.hosted));
        // The guest's opening blocks this thread, so the host has to be serviced from elsewhere to
        // answer it.
        Pump pump(host);
        std::string error;
        try {
            openWith(guest, c.lobby(port, "Guest", ";session=" + c.asked));
        } catch (const SessionError& e) {
            error = e.what();
        }
        EXPECT_EQ(error.empty(), c.joins) << error;
        EXPECT_EQ(guest.isOpen(), c.joins);
    }
}

// ==== our hosting machine against raw joiners and a raw searcher ====

// Sends a QUERY to the host's discovery port and returns the one INFO that comes back.
std::optional<Bytes> ask(Session& host, int discoveryPort, std::uint32_t nonce) {
    Udp probe;
    probe.sendTo(discoveryPort, query(nonce));
    serviceUntil(
        {&host}, [&] { return !probe.received().empty(); }, milliseconds(1000));
    // Services the host for another 50 ms after the first answer, so that a second answer to the
    // same QUERY would be seen. More or fewer than one gives an empty result.
    serviceUntil(
        {&host}, [] { return false; }, milliseconds(50));
    auto got = probe.received();
    if (got.size() != 1) return std::nullopt;
    return got[0].bytes;
}

struct ParsedInfo {
    std::uint8_t flags = 0, count = 0, most = 0;
    std::uint32_t nonce = 0;
    Bytes instance;
    std::uint16_t port = 0;
    std::string session;
    std::vector<std::string> names;
};
// Reads the offsets that info() writes and reports a wrong identifier, version or type as a test
// failure without stopping.
ParsedInfo parseInfo(const Bytes& b) {
    ParsedInfo p;
    EXPECT_EQ(slice(b, 0, 16), appId);
    EXPECT_EQ(slice(b, 16, 3), (Bytes{0, 5, 2}));
    p.flags = b.at(19);
    p.nonce = get32(b, 20);
    p.instance = slice(b, 24, 16);
    p.port = get16(b, 40);
    p.count = b.at(42);
    p.most = b.at(43);
    std::size_t at = 44;
    p.session = getText(b, at);
    // Reads as many names as the count byte says. Together with the length check below this proves
    // that count, names and datagram agree.
    for (int i = 0; i < p.count; ++i) p.names.push_back(getText(b, at));
    EXPECT_EQ(at, b.size()) << "the INFO's length does not match its counts";
    return p;
}

TEST(SessionWire, HostInfoAndWelcomeCarryItsFieldsWithNamesCutOnCharacters) {
    const int port = freePortPair();
    const std::string session = str(repeat("é", 20));  // 40 bytes
    // The INFO has room for 32 bytes of a name, and "€" takes three: ten make 30 and an eleventh
    // would make 33, so the cut falls at 30 and not in the middle of a character. The session's
    // two-byte "é" fits exactly 16 times.
    const std::string player = str(repeat("€", 12));   // 36 bytes
    EnetSession host;
    openWith(host, hostLobby(port, player, ";session=" + session));
    auto first = ask(host, port + 1, 0xDEADBEEF);
    ASSERT_TRUE(first);
    ParsedInfo alone = parseInfo(*first);
    // Bit 0 of the flags says that the session can be joined; it must be clear once the second
    // player is in.
    EXPECT_EQ(alone.flags & 1, 1);
    EXPECT_EQ(alone.nonce, 0xDEADBEEFu);
    EXPECT_NE(alone.instance, Bytes(16, 0));
    EXPECT_EQ(alone.port, port);
    EXPECT_EQ(alone.count, 1);
    EXPECT_EQ(alone.most, 2);
    EXPECT_EQ(alone.session, str(repeat("é", 16)));                            // 32 bytes
    EXPECT_EQ(alone.names, (std::vector<std::string>{str(repeat("€", 10))}));  // 30 bytes

    // A raw joiner with an all-zero instance; the WELCOME keeps the names whole.
    RawEnet raw(false);
    Bytes w;
    {
        // The pump lives for this block, while the raw client waits for the host's cookie, connect
        // and WELCOME on this thread. After it, ask() services the host from here.
        Pump pump(host);
        ENetPeer* peer = raw.connect(port, tag);
        ASSERT_TRUE(raw.expect(ENET_EVENT_TYPE_CONNECT));
        raw.send(peer, hello(Bytes(16, 0), "Zoë"));
        auto e = raw.expect(ENET_EVENT_TYPE_RECEIVE);
        ASSERT_TRUE(e);
        w = e->packet;
    }
    ASSERT_GE(w.size(), 9u);
    EXPECT_EQ(w[0], 2);
    std::uint32_t you = get32(w, 1), me = get32(w, 5);
    std::size_t at = 9;
    // The WELCOME carries the session's 40 and the player's 36 bytes uncut, unlike the INFO.
    EXPECT_EQ(getText(w, at), session);
    EXPECT_EQ(getText(w, at), player);
    EXPECT_EQ(at, w.size());
    EXPECT_NE(you, 0u);
    EXPECT_NE(me, 0u);
    EXPECT_NE(you, me);
    ASSERT_EQ(host.players().size(), 2u);
    // The host lists itself first, and the ids in its list are those the WELCOME gave to the
    // joiner.
    EXPECT_EQ(host.players()[0].id, me);
    EXPECT_EQ(host.players()[1].id, you);
    EXPECT_EQ(host.players()[1].name, "Zoë");

    auto second = ask(host, port + 1, 2);
    ASSERT_TRUE(second);
    ParsedInfo paired = parseInfo(*second);
    EXPECT_EQ(paired.flags & 1, 0);
    EXPECT_EQ(paired.count, 2);
    EXPECT_EQ(paired.names, (std::vector<std::string>{str(repeat("€", 10)), "Zoë"}));
    // The instance belongs to the session, so it stays the same when a player joins and changes
    // when the host opens anew below.
    EXPECT_EQ(paired.instance, alone.instance);

    // A new session on the same ports is another instance.
    host.close();
    openWith(host, hostLobby(port, player, ";session=" + session));
    auto third = ask(host, port + 1, 3);
    ASSERT_TRUE(third);
    EXPECT_NE(parseInfo(*third).instance, alone.instance);
}

TEST(SessionWire, HostTakesAHelloOfZeroOrItsInstanceSendsAtOnceAndHearsTheJoinerGo) {
    struct Case {
        const char* what;
        bool ownInstance;  // the HELLO names the session's instance, else all zero
        int leave;         // the joiner's disconnect reason; -1: the host closes
    };
    const Case cases[] = {
        {"zeroInstanceLeaves", false, 1},
        {"ownInstanceDisconnectsOddly", true, 3},
        {"hostCloses", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = freePortPair();
        EnetSession host;
        Recorder events(host);
        openWith(host, hostLobby(port));
        // Asked before the join, since the HELLO in two of the cases has to name the instance that
        // the INFO gives.
        auto answer = ask(host, port + 1, 1);
        ASSERT_TRUE(answer);
        Bytes instance = c.ownInstance ? parseInfo(*answer).instance : Bytes(16, 0);

        RawEnet raw(false);
        std::uint32_t you = 0, me = 0;
        ENetPeer* peer = nullptr;
        {
            Pump pump(host);
            peer = raw.connect(port, tag);
            ASSERT_TRUE(peer);
            ASSERT_TRUE(raw.expect(ENET_EVENT_TYPE_CONNECT));
            raw.send(peer, hello(instance, "Raw"));
            auto w = raw.expect(ENET_EVENT_TYPE_RECEIVE);
            ASSERT_TRUE(w);
            ASSERT_GE(w->packet.size(), 9u);
            ASSERT_EQ(w->packet[0], 2);
            you = get32(w->packet, 1), me = get32(w->packet, 5);
            // Sent right behind the WELCOME, while the pump may still be running. The host must
            // take it from a player that has just been added.
            raw.send(peer, message(you, me, {1, 2, 3}));
        }
        ASSERT_TRUE(serviceUntil({&host}, [&] { return !events.messages.empty(); }));
        EXPECT_EQ(events.messages, (std::vector<Bytes>{{1, 2, 3}}));
        EXPECT_EQ(events.events, (std::vector<std::string>{"add 1", "add 2"}));
        ASSERT_EQ(host.players().size(), 2u);
        EXPECT_EQ(host.players()[1].name, "Raw");

        // The host's messages leave at once, with no servicing of its own.
        const Bytes frame(144, 0x5C);
        host.send(you, frame.data(), frame.size());
        // The host is not serviced after the send, so the message has to leave from within send()
        // itself.
        auto m = raw.expect(ENET_EVENT_TYPE_RECEIVE, milliseconds(1000));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->packet, message(me, you, frame));

        if (c.leave >= 0) {
            // Reasons 1 and 3 have the same effect here, since a host loses one player whatever
            // the reason is. A joiner, by contrast, treats reasons other than 1 as the loss of the
            // session.
            raw.disconnect(peer, static_cast<std::uint32_t>(c.leave));
            // Any reason: the player is gone, the session goes on.
            ASSERT_TRUE(serviceUntil({&host}, [&] {
                raw.next(milliseconds(0));
                return events.events.size() >= 3;
            }));
            EXPECT_EQ(events.events.back(), "delete 2");
            EXPECT_TRUE(host.isOpen());
            EXPECT_EQ(host.players().size(), 1u);
        } else {
            // Queued just before the close, so the two expectations below can hold only if the
            // message goes out ahead of the disconnect.
            host.send(you, frame.data(), frame.size());
            // The close waits for the raw client, which this thread must go on servicing.
            auto closing = std::async(std::launch::async, [&] { host.close(); });
            auto last = raw.expect(ENET_EVENT_TYPE_RECEIVE);
            auto bye = raw.expect(ENET_EVENT_TYPE_DISCONNECT);
            closing.get();
            ASSERT_TRUE(last && bye);
            EXPECT_EQ(last->packet, message(me, you, frame));
            EXPECT_EQ(bye->data, 1u);
        }
    }
}

TEST(SessionWire, HostDeletesAJoinedMachineThatVanishesWithinAboutFiveSeconds) {
    const int port = freePortPair();
    EnetSession host;
    Recorder events(host);
    openWith(host, hostLobby(port));
    RawEnet raw(false);
    {
        Pump pump(host);
        ENetPeer* peer = raw.connect(port, tag);
        ASSERT_TRUE(raw.expect(ENET_EVENT_TYPE_CONNECT));
        raw.send(peer, hello(Bytes(16, 0), "Raw"));
        ASSERT_TRUE(raw.expect(ENET_EVENT_TYPE_RECEIVE));
    }
    raw.vanish();
    auto start = Clock::now();
    // The outer limit of 10 s is longer than the 5.5 s allowed below, so a host that is merely
    // slow fails on the time it took and one that does nothing fails here.
    ASSERT_TRUE(serviceUntil(
        {&host}, [&] { return events.events.size() >= 3; }, milliseconds(10000)));
    EXPECT_LE(Clock::now() - start, milliseconds(5500));
    EXPECT_EQ(events.events, (std::vector<std::string>{"add 1", "add 2", "delete 2"}));
    EXPECT_TRUE(host.isOpen());
    EXPECT_EQ(host.players().size(), 1u);
}

TEST(SessionWire, HostRefusesASecondJoinUnderWayAndASilentOneAfterThreeSeconds) {
    const int port = freePortPair();
    EnetSession host, guest;
    Recorder events(host);
    openWith(host, hostLobby(port));
    {
        Pump pump(host);
        // Declared after the pump and so destroyed before it; the host is still being serviced
        // when the two raw clients go.
        RawEnet slow(false), second(false);
        slow.connect(port, tag);
        ASSERT_TRUE(slow.expect(ENET_EVENT_TYPE_CONNECT));
        auto since = Clock::now();
        // Another machine while the first has not said HELLO: full, at once.
        second.connect(port, tag);
        std::optional<Event> refused;
        // ENet may report the connection as made before the host turns it away, so events are
        // skipped until the disconnect comes or 1.5 s pass without one.
        while ((refused = second.next(milliseconds(1500))) &&
               refused->type != ENET_EVENT_TYPE_DISCONNECT) {
        }
        ASSERT_TRUE(refused);
        // Reason 2 is given while a join is under way, although the host has just one player so
        // far.
        EXPECT_EQ(refused->data, 2u);
        EXPECT_LE(Clock::now() - since, milliseconds(1500));
        // The first machine, kept alive but silent, is refused after 3 s.
        auto bye = slow.expect(ENET_EVENT_TYPE_DISCONNECT, milliseconds(6000));
        ASSERT_TRUE(bye);
        // A HELLO that does not come in time gets reason 4, not the 2 of a full session.
        EXPECT_EQ(bye->data, 4u);
        EXPECT_GE(Clock::now() - since, milliseconds(2900));
        EXPECT_LE(Clock::now() - since, milliseconds(4000));
        // With both raw clients turned away the place is free again and a proper join succeeds.
        // The event list below shows that neither of them was ever added as a player.
        openWith(guest, addressLobby(port));
    }
    EXPECT_EQ(events.events, (std::vector<std::string>{"add 1", "add 2"}));
}

TEST(SessionWire, NewcomersThatVanishFreeTheirSlotsForARealJoiner) {
    struct Case {
        const char* what;
        std::uint32_t firstTag, secondTag;
    };
    // Two machines of the joiner's own address range vanish unanswered, one silent before
    // its HELLO and one refused as a second join under way: the range's two slots are free
    // again for the real joiner.
    const Case cases[] = {{"silentAndRefused", tag, tag}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = freePortPair();
        EnetSession host, guest;
        openWith(host, hostLobby(port));
        Pump pump(host);
        // The first machine becomes the join under way, so the second one meets a busy host. Both
        // vanish right after their CONNECT event and acknowledge nothing that the host sends them
        // from then on.
        for (std::uint32_t t : {c.firstTag, c.secondTag}) {
            RawEnet gone(false);
            gone.connect(port, t);
            ASSERT_TRUE(gone.expect(ENET_EVENT_TYPE_CONNECT));
            gone.vanish();
        }
        // Covers the 3 s after which a joiner without a HELLO is given up. The real joiner then
        // has to get in within its own 3 s.
        std::this_thread::sleep_for(milliseconds(3000));
        auto start = Clock::now();
        EXPECT_NO_THROW(openWith(guest, addressLobby(port)));
        EXPECT_TRUE(guest.isOpen());
        EXPECT_LE(Clock::now() - start, milliseconds(3000));
    }
}

}  // namespace
}  // namespace varnok
