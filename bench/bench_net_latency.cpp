// Two sessions over loopback in one process, one hosting and one joining, as two programs
// would meet with lobby settings: how long a state message takes from sendState on one
// side to the receiver (applyState) on the other, and how many bytes go over the wire each way.
//
//   BM_MessageOneWay        one message at a time, host to joiner, both serviced here
//   BM_BothWaysAtFramePace  each side on a thread of its own sends one message per 19 ms
//                           frame (52.6 a second) and services its socket as the event
//                           loop does (in a match: before each frame); counters give the
//                           median and p99 latency each way and the wire bytes a second
//                           each way
//
// VARNOK_BENCH_FRAMES sets the frames of the paced run (default 1040, about 20 s).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "match/UniformRandom.h"
#include "net/Session.h"
#include "net/StateMessage.h"
#include "platform/SystemNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;
using varnok::Session;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// A UDP port nobody holds at the moment.
std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(a.sin_port);
}

// The sequence number rides in both scores (offsets 120 and 124), which a message carries
// unchanged.
std::uint32_t sequenceOf(const std::uint8_t* data, std::size_t size) {
    if (size < varnok::stateMessageSize) return ~0u;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data[120 + i]) << (8 * i);
    return v;
}

class Quiet : public varnok::SoundOut {
  public:
    void play(int) override {}
};

// One side of the session: its match, its send stamps, what it received and when.
struct Side {
    Session dp{varnok::systemNetwork()};
    varnok::MatchState match;
    varnok::Pairing pairing;
    Quiet sound;
    varnok::UniformRandom rnd{1};
    // By sequence number; read by the other side's thread.
    std::unique_ptr<std::atomic<std::int64_t>[]> sentAt;
    std::size_t frames = 0;
    std::vector<std::int64_t> latencyNs;  // of each message received
    std::atomic<std::uint32_t> received{0};
    const Side* other = nullptr;

    void frame(std::uint32_t seq) {
        match.player(1).score = match.player(2).score = static_cast<std::int32_t>(seq);
        sentAt[seq].store(nowNs(), std::memory_order_release);
        varnok::sendState(match, pairing, dp.players(),
                          [this](std::uint32_t to, const std::uint8_t* data, std::size_t size) {
                              dp.send(to, data, size, varnok::Delivery::newestOnly);
                          });
    }
    void onMessage(const std::uint8_t* data, std::size_t size) {
        const std::uint32_t seq = sequenceOf(data, size);
        varnok::applyState(match, pairing, data, size, sound, rnd);
        const std::int64_t t = nowNs();
        if (seq >= other->frames) return;
        const std::int64_t at = other->sentAt[seq].load(std::memory_order_acquire);
        if (at != 0) latencyNs.push_back(t - at);
        received.fetch_add(1, std::memory_order_release);
    }
};

// A hosting and a joined session on fresh loopback ports.
struct Pair {
    Side host;
    Side joiner;

    explicit Pair(std::size_t frames) {
        for (Side* s : {&host, &joiner}) {
            s->sentAt = std::make_unique<std::atomic<std::int64_t>[]>(frames);
            s->frames = frames;
            s->latencyNs.reserve(frames);
            s->match.player(1).human = s->match.player(2).human = true;
            s->dp.handlers.message = [s](const std::uint8_t* data, std::size_t size) {
                s->onMessage(data, size);
            };
        }
        host.other = &joiner;
        joiner.other = &host;
        host.match.player(2).net = true;
        joiner.match.player(1).net = true;
        host.pairing.start(1, true);
        joiner.pairing.start(2, false);

        const std::string ports =
            "port=" + std::to_string(freePort()) + ";discovery=" + std::to_string(freePort());
        std::string error;
        host.dp.open(*varnok::parseLobby("mode=create;player=Alice;" + ports, error));
        const auto joining =
            *varnok::parseLobby("mode=join;player=Bob;address=127.0.0.1;" + ports, error);
        // The join waits for the host's answer, so the host is serviced meanwhile.
        std::atomic<bool> done{false};
        std::exception_ptr failed;
        std::thread join([&] {
            try {
                joiner.dp.open(joining);
            } catch (...) {
                failed = std::current_exception();
            }
            done = true;
        });
        while (!done) {
            host.dp.service();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        join.join();
        if (failed) std::rethrow_exception(failed);
        for (int i = 0; i < 100 && host.dp.players().size() < 2; ++i) {
            host.dp.service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (host.dp.players().size() < 2 || joiner.dp.players().size() < 2)
            throw std::runtime_error("the sessions did not meet");
    }
};

double percentileUs(std::vector<std::int64_t> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    return static_cast<double>(v[i]) / 1000.0;
}

void BM_MessageOneWay(benchmark::State& state) {
    const std::size_t frames = 1u << 20;
    Pair pair(frames);
    std::uint32_t seq = 0;
    for (auto _ : state) {
        const std::uint32_t want = pair.joiner.received.load() + 1;
        pair.host.frame(seq++ % frames);
        while (pair.joiner.received.load() < want) {
            pollfd fd{pair.joiner.dp.socketFd(), POLLIN, 0};
            ::poll(&fd, 1, 100);
            pair.joiner.dp.service();
        }
        // The acknowledgements, so that the host's window stays open.
        pair.host.dp.service();
    }
    state.counters["median_us"] = percentileUs(pair.joiner.latencyNs, 0.5);
    state.counters["p99_us"] = percentileUs(pair.joiner.latencyNs, 0.99);
}
// Back to back, the receiver's message limit (320 at once, then 60 a second) would drop
// messages after a few hundred and the wait above would never end: the run stays within it.
BENCHMARK(BM_MessageOneWay)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One side's event loop: a frame every 19 ms (a late one not made up for), and the socket
// serviced before each frame, and whenever it has data while the session does not call it
// quiet (as the game's loop does).
void runSide(Side& side, std::size_t frames, Clock::time_point stop) {
    const auto interval = std::chrono::milliseconds(19);
    auto next = Clock::now();
    std::uint32_t seq = 0;
    for (;;) {
        const auto now = Clock::now();
        if (seq >= frames && now >= stop) break;
        const auto until = seq < frames ? next : stop;
        const auto waitMs =
            std::chrono::duration_cast<std::chrono::microseconds>(until - now).count();
        const bool watch = seq >= frames || !side.dp.socketQuiet();
        pollfd fd{watch ? side.dp.socketFd() : -1, POLLIN, 0};
        ::poll(&fd, 1, waitMs > 0 ? static_cast<int>((waitMs + 999) / 1000) : 0);
        side.dp.service();
        if (seq < frames && Clock::now() >= next) {
            side.frame(seq++);
            next = Clock::now() + interval;
        }
    }
}

void BM_BothWaysAtFramePace(benchmark::State& state) {
    std::size_t frames = 1040;
    if (const char* v = std::getenv("VARNOK_BENCH_FRAMES")) frames = std::strtoul(v, nullptr, 10);
    for (auto _ : state) {
        Pair pair(frames);
        const std::uint32_t sent0[] = {pair.host.dp.wireBytesSent(),
                                       pair.joiner.dp.wireBytesSent()};
        const auto start = Clock::now();
        // Both run the same number of frames, then service a moment longer for the last.
        const auto stop = start + std::chrono::milliseconds(19 * frames + 500);
        std::thread joinerLoop([&] { runSide(pair.joiner, frames, stop); });
        runSide(pair.host, frames, stop);
        joinerLoop.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Wire bytes per frame (messages, acknowledgements and ENet's own pings), and what
        // they make at the frame pace of 1000 / 19 = 52.6 messages a second.
        const double perFrame[] = {
            static_cast<double>(pair.host.dp.wireBytesSent() - sent0[0]) / frames,
            static_cast<double>(pair.joiner.dp.wireBytesSent() - sent0[1]) / frames};
        if (pair.joiner.received != frames || pair.host.received != frames)
            state.SkipWithError("messages were lost");
        state.counters["h2j_median_us"] = percentileUs(pair.joiner.latencyNs, 0.5);
        state.counters["h2j_p99_us"] = percentileUs(pair.joiner.latencyNs, 0.99);
        state.counters["j2h_median_us"] = percentileUs(pair.host.latencyNs, 0.5);
        state.counters["j2h_p99_us"] = percentileUs(pair.host.latencyNs, 0.99);
        state.counters["h2j_wire_B_per_msg"] = perFrame[0];
        state.counters["j2h_wire_B_per_msg"] = perFrame[1];
        state.counters["h2j_wire_B_per_s"] = perFrame[0] * 1000.0 / 19.0;
        state.counters["j2h_wire_B_per_s"] = perFrame[1] * 1000.0 / 19.0;
        state.counters["msgs_per_s"] = frames / (seconds - 0.5);
    }
}
BENCHMARK(BM_BothWaysAtFramePace)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
