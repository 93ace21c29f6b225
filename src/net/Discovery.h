#pragma once
// Finding sessions on the local network: the host's answers and the joiner's search, plain
// UDP on the discovery port.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/SessionProtocol.h"
#include "net/TokenBucket.h"
#include "net/Transport.h"

namespace varnok {

class DiscoveryResponder {
  public:
    using Clock = std::chrono::steady_clock;
    // Datagrams read per service: a flood on the port never keeps the caller for long, and
    // what the socket's buffer cannot hold is lost to the kernel, not to the frame step.
    static constexpr int readsPerService = 64;
    // Answers to one source address: a search asks three times in 0.6 s and again 1.6 s
    // later, so a few a second is plenty. A source new to the table (or forgotten by it)
    // starts with one search's answers in hand, not a full burst: a flood from ever new
    // sources is answered little more than their number.
    static constexpr double answerBurst = 8;
    static constexpr double answersPerSecond = 4;
    static constexpr double newSourceAnswers = 3;
    // Answers to all sources together, so that a flood from any number of sources costs a
    // bounded amount of sending.
    static constexpr double totalBurst = 50;
    static constexpr double totalPerSecond = 200;
    // Source addresses remembered, in a fixed table at a keyed hash of the address: a new
    // source takes the place of the one there, in constant time whatever the number of
    // sources.
    static constexpr std::size_t sourcesKept = 1024;

    DiscoveryResponder();

    // Listens on the port, shared, so that several hosts on one machine all hear a broadcast.
    bool open(Network& network, std::uint16_t port);
    void close();
    int fd() const { return socket_ ? socket_->fd() : -1; }
    // Reads up to readsPerService datagrams and answers each valid QUERY among them with
    // `info` (its nonce replaced by the query's) while its source is within its rate;
    // anything else is dropped. Never blocks. Returns the datagrams read.
    int service(const std::function<proto::Info()>& info) { return service(info, Clock::now()); }
    int service(const std::function<proto::Info()>& info, Clock::time_point now);

  private:
    bool mayAnswer(std::uint32_t ip, Clock::time_point now);

    struct Source {
        bool used = false;
        std::uint32_t ip = 0;
        TokenBucket answers{0, 0, {}};
    };
    std::unique_ptr<DatagramSocket> socket_;
    std::array<std::uint8_t, 16> key_{};  // of the table's hash, drawn once
    std::vector<Source> sources_;
    TokenBucket total_;
};

struct FoundSession {
    Endpoint source;  // where the INFO came from
    proto::Info info;
    Endpoint sessionAddress() const { return {source.ip, info.port}; }
};

class DiscoverySearch {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto queryInterval = std::chrono::milliseconds(300);
    static constexpr int queryCount = 3;
    static constexpr auto collectAfterLast = std::chrono::milliseconds(1000);

    explicit DiscoverySearch(Network& network) : network_(network) {}

    // Starts a search with a new nonce, sending the first QUERY to every target at once.
    // Earlier findings are kept; false when no socket could be made.
    bool start(const std::vector<std::uint32_t>& targets, std::uint16_t discoveryPort);
    // Sends the QUERYs that are due and collects answers for up to waitMs; false once the
    // search has ended.
    bool poll(int waitMs);
    bool running() const { return running_; }
    // Answers merged by (source, instance), newest kept, in order of first arrival.
    const std::vector<FoundSession>& found() const { return found_; }
    void clearFound() { found_.clear(); }

  private:
    void sendQueries();
    void receive();

    Network& network_;
    std::unique_ptr<DatagramSocket> socket_;
    bool running_ = false;
    std::uint32_t nonce_ = 0;
    std::vector<std::uint32_t> targets_;
    std::uint16_t port_ = 0;
    int sent_ = 0;
    Clock::time_point started_;
    std::vector<FoundSession> found_;
};

}  // namespace varnok
