// What the host's discovery costs a frame step under a QUERY flood: one service (the most it
// reads at once, 64 QUERYs) from one source or from any number. The answers go to a socket
// that only counts them, so that the figure is the rules' own.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "net/Discovery.h"
#include "net/SessionProtocol.h"

namespace varnok {
namespace {

struct CountingSocket : DatagramSocket {
    void sendTo(Endpoint, std::span<const std::uint8_t>) override { ++answers; }
    std::optional<std::size_t> receiveFrom(std::span<std::uint8_t> buffer,
                                           Endpoint& from) override {
        if (left == 0) return std::nullopt;
        --left;
        from = {0x0A000000 + next++ % sources, 5000};
        std::copy_n(query.begin(), std::min(query.size(), buffer.size()), buffer.begin());
        return query.size();
    }
    void wait(int) override {}
    int fd() const override { return -1; }
    proto::Bytes query = proto::encodeQuery(1);
    std::uint32_t sources = 1, next = 0;
    int left = 0;
    long answers = 0;
};

struct OneSocketNetwork : Network {
    std::unique_ptr<Transport> host(std::uint16_t, std::size_t, std::size_t) override {
        return nullptr;
    }
    std::unique_ptr<Transport> client() override { return nullptr; }
    std::unique_ptr<DatagramSocket> listen(std::uint16_t) override {
        auto s = std::make_unique<CountingSocket>();
        socket = s.get();
        return s;
    }
    std::unique_ptr<DatagramSocket> searcher() override { return nullptr; }
    std::vector<std::uint32_t> interfaceBroadcasts() override { return {}; }
    std::optional<std::uint32_t> resolveIpv4(const std::string&) override { return {}; }
    CountingSocket* socket = nullptr;
};

void BM_DiscoveryServiceUnderFlood(benchmark::State& state) {
    OneSocketNetwork net;
    DiscoveryResponder responder;
    responder.open(net, 1);
    net.socket->sources = static_cast<std::uint32_t>(state.range(0));
    proto::Info info;
    info.sessionName = "Test";
    info.players = {"Alice"};
    for (auto _ : state) {
        net.socket->left = DiscoveryResponder::readsPerService;
        responder.service([&] { return info; });
    }
    state.counters["answers"] = benchmark::Counter(static_cast<double>(net.socket->answers));
}
BENCHMARK(BM_DiscoveryServiceUnderFlood)->Arg(1)->Arg(64)->Arg(10000)->Arg(1000000);

}  // namespace
}  // namespace varnok
