/*
 * Finds game sessions over IPv4 UDP, from both sides. The responder's service drains waiting
 * queries and answers each sender within a rate limit. The search sends its query several times to
 * a list of targets and gathers the answers, accepting only those that carry its current nonce.
 * Neither side has a thread: nothing moves unless the caller keeps calling service or poll, and a
 * search needs start before poll does anything.
 */
#include "platform/Discovery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>

namespace varnok {

namespace {

// Non-blocking, because the read loops below end only when a read fails for want of data. Returns
// -1 on failure, which callers check.
int udpSocket() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return fd;
}

sockaddr_in toSockaddr(Endpoint e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(e.ip);
    a.sin_port = htons(e.port);
    return a;
}

}  // namespace

std::string toString(const Endpoint& e) {
    in_addr a{htonl(e.ip)};
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(e.port);
}

// Addresses come back in host order without duplicates, so two interfaces on one network do not
// double the queries. Empty when the interfaces cannot be listed.
std::vector<std::uint32_t> interfaceBroadcasts() {
    std::vector<std::uint32_t> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        // The flag is tested as well as the pointer: on a point-to-point link the same field holds
        // the peer's address.
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr)
            continue;
        auto* b = reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr);
        std::uint32_t ip = ntohl(b->sin_addr.s_addr);
        if (std::find(out.begin(), out.end(), ip) == out.end()) out.push_back(ip);
    }
    freeifaddrs(list);
    return out;
}

// A dotted address is converted directly; anything else goes to the system resolver, which can
// block the caller. Only the first result is used.
std::optional<std::uint32_t> resolveIpv4(const std::string& host) {
    in_addr a;
    if (inet_pton(AF_INET, host.c_str(), &a) == 1) return ntohl(a.s_addr);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
    std::uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(res);
    return ip;
}

DiscoveryResponder::~DiscoveryResponder() {
    close();
}

bool DiscoveryResponder::open(std::uint16_t port) {
    close();
    fd_ = udpSocket();
    if (fd_ < 0) return false;
    int one = 1;
    sockaddr_in a = toSockaddr({INADDR_ANY, port});
    if (setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close();
        return false;
    }
    return true;
}

// Leaves fd_ at -1, so repeated calls do nothing more and service returns at once. The senders'
// rate records go too.
void DiscoveryResponder::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    sources_.clear();
}

// Each address has its own bucket, whatever port it sends from. Once sourcesKept are held, a new
// address takes the slot with the oldest use, so the list stops growing.
bool DiscoveryResponder::mayAnswer(std::uint32_t ip, Clock::time_point now) {
    auto it = std::find_if(sources_.begin(), sources_.end(),
                           [ip](const Source& s) { return s.ip == ip; });
    if (it == sources_.end()) {
        const Source fresh{ip, TokenBucket(answerBurst, answersPerSecond, now)};
        if (sources_.size() < sourcesKept) {
            sources_.push_back(fresh);
            it = sources_.end() - 1;
        } else {
            it = std::min_element(sources_.begin(), sources_.end(),
                                  [](const Source& a, const Source& b) {
                                      return a.answers.lastUse() < b.answers.lastUse();
                                  });
            *it = fresh;
        }
    }
    return it->answers.take(now);
}

void DiscoveryResponder::service(const std::function<proto::Info()>& info) {
    if (fd_ < 0) return;
    // One byte more than a QUERY, so that a longer datagram is seen as longer.
    std::uint8_t buf[proto::querySize + 1];
    std::optional<proto::Info> answer;  // made once per service
    // Ignored datagrams count towards the limit too, so a flood cannot hold the caller here.
    for (int read = 0; read < readsPerService; ++read) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n =
            recvfrom(fd_, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;  // nothing more waiting (or an error: the next call tries again)
        // MSG_TRUNC makes n the datagram's full length, even beyond the buffer. One 5 bytes longer
        // than a query gives n = querySize + 5 with querySize + 1 bytes stored, hence the cap on
        // the span and the exact size test.
        if (len < sizeof from || from.sin_family != AF_INET) continue;
        auto nonce = proto::decodeQuery(
            {buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf)});
        if (!nonce || static_cast<std::size_t>(n) != proto::querySize) continue;
        if (!mayAnswer(ntohl(from.sin_addr.s_addr), Clock::now())) continue;
        if (!answer) answer = info();
        answer->nonce = *nonce;
        proto::Bytes out = proto::encodeInfo(*answer);
        sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
}

DiscoverySearch::~DiscoverySearch() {
    if (fd_ >= 0) ::close(fd_);
}

bool DiscoverySearch::start(const std::vector<std::uint32_t>& targets,
                            std::uint16_t discoveryPort) {
    if (fd_ < 0) {
        fd_ = udpSocket();
        if (fd_ < 0) return false;
        int one = 1;
        // Without this option the system refuses to send to a broadcast address.
        setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    }
    // Answers to an earlier search still waiting carry its nonce: drop them now.
    std::uint8_t buf[proto::maxInfoSize + 1];
    // An empty datagram reads as 0, so only a negative result means the queue is drained.
    while (recv(fd_, buf, sizeof buf, 0) >= 0) {
    }
    static std::random_device device;
    nonce_ = device();
    targets_ = targets;
    port_ = discoveryPort;
    sent_ = 0;
    started_ = Clock::now();
    running_ = true;
    sendQueries();
    return true;
}

void DiscoverySearch::sendQueries() {
    auto now = Clock::now();
    // Due times count from started_, not from the last send, so a late call catches up: with one
    // query sent and 2.5 intervals gone, the second and third go out together, if queryCount
    // allows.
    while (sent_ < queryCount && now >= started_ + sent_ * queryInterval) {
        proto::Bytes q = proto::encodeQuery(nonce_);
        for (std::uint32_t ip : targets_) {
            sockaddr_in a = toSockaddr({ip, port_});
            sendto(fd_, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        ++sent_;
    }
}

void DiscoverySearch::receive() {
    std::uint8_t buf[proto::maxInfoSize + 1];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n =
            recvfrom(fd_, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        // Since n may exceed the buffer, the size must be checked before decodeInfo is given n
        // bytes.
        if (len < sizeof from || from.sin_family != AF_INET ||
            static_cast<std::size_t>(n) > proto::maxInfoSize)
            continue;
        auto info = proto::decodeInfo({buf, static_cast<std::size_t>(n)});
        if (!info || info->nonce != nonce_) continue;
        FoundSession f{{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)}, std::move(*info)};
        // Repeated queries bring repeated answers from one session. The same source and instance
        // replaces the earlier entry, keeping the newest details; a different instance at that
        // address is listed separately.
        auto same = std::find_if(found_.begin(), found_.end(), [&](const FoundSession& o) {
            return o.source == f.source && o.info.instance == f.info.instance;
        });
        if (same != found_.end())
            *same = std::move(f);
        else
            found_.push_back(std::move(f));
    }
}

// Returns true while the search goes on, false once it has ended or was never started. A waitMs of
// 0 still sends what is due and reads what has arrived.
bool DiscoverySearch::poll(int waitMs) {
    if (!running_) return false;
    auto end = started_ + (queryCount - 1) * queryInterval + collectAfterLast;
    for (;;) {
        sendQueries();
        auto now = Clock::now();
        if (now >= end) {
            receive();  // what arrived before the end
            running_ = false;
            return false;
        }
        // The cast rounds down, so 7.4 ms would become 7 and wake too early; the extra millisecond
        // makes it 8.
        auto next = sent_ < queryCount ? started_ + sent_ * queryInterval : end;
        auto untilNext =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        int wait = static_cast<int>(std::min<long long>(waitMs, untilNext));
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, std::max(wait, 0));
        receive();
        // The planned wait is deducted, not the time spent: with 50 ms asked and a wait of 21, an
        // answer after 3 ms still leaves 29. The call can therefore return early.
        waitMs -= wait;
        if (waitMs <= 0) return true;
    }
}

}  // namespace varnok
