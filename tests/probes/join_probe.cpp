// Joins a session again and again, as the program does, for bench/measure_join.sh: how often
// a join and a leave hold over a lossy link, and how long they take.
//
//   join_probe host LOBBY SECONDS   hosts the session named by the lobby settings for SECONDS
//   join_probe join LOBBY COUNT     joins COUNT times; after each join both sides send one
//                                   144-byte message per 19 ms frame for 1 s, then the joiner
//                                   leaves
//
// The joiner prints one line per join ("join N ok MS" or "join N failed MS: WHY") and a
// summary; the host one line for each leave that came before every message of its session
// ("short leave: N of 52"). A join refused as "full" follows a leave the host did not hear
// (it holds the place until the time-out).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net/Lobby.h"
#include "net/Session.h"
#include "platform/SystemNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace varnok;

constexpr int messagesPerJoin = 52;
constexpr auto frame = std::chrono::milliseconds(19);

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void serviceFor(Session& s, Clock::duration d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
        s.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int host(Session& s, const LobbySettings& lobby, int seconds) {
    int got = 0;
    s.handlers.message = [&](const std::uint8_t*, std::size_t) { ++got; };
    s.handlers.playerJoined = [&] { got = 0; };
    s.handlers.playerLeft = [&] {
        if (got != messagesPerJoin) {
            std::printf("short leave: %d of %d\n", got, messagesPerJoin);
            std::fflush(stdout);
        }
    };
    s.open(lobby);
    const std::uint8_t message[144] = {};
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    auto next = Clock::now();
    while (Clock::now() < end) {
        s.service();
        if (s.players().size() < 2) {
            next = Clock::now();
        } else if (Clock::now() >= next) {
            s.send(s.players()[1].id, message, sizeof message, varnok::Delivery::newestOnly);
            next += frame;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

double percentile(const std::vector<double>& sorted, int p) {
    return sorted[sorted.size() * static_cast<std::size_t>(p) / 100];
}

int join(Session& s, const LobbySettings& lobby, int count) {
    std::vector<double> joins, leaves;
    std::map<std::string, int> failures;
    const std::uint8_t message[144] = {};
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        try {
            s.open(lobby);
        } catch (const SessionError& e) {
            ++failures[e.what()];
            std::printf("join %d failed %.0f ms: %s\n", i, msSince(t0), e.what());
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            continue;
        }
        joins.push_back(msSince(t0));
        std::printf("join %d ok %.0f ms\n", i, joins.back());
        std::fflush(stdout);
        for (int k = 0; k < messagesPerJoin && s.isOpen(); ++k) {
            s.send(s.players()[1].id, message, sizeof message, varnok::Delivery::newestOnly);
            serviceFor(s, frame);
        }
        const auto l0 = Clock::now();
        s.close();
        leaves.push_back(msSince(l0));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::sort(joins.begin(), joins.end());
    std::sort(leaves.begin(), leaves.end());
    std::printf("joined %zu of %d", joins.size(), count);
    if (!joins.empty())
        std::printf(
            "; join median %.0f ms, p90 %.0f ms, longest %.0f ms; leave median %.0f ms, "
            "p90 %.0f ms, longest %.0f ms",
            percentile(joins, 50), percentile(joins, 90), joins.back(), percentile(leaves, 50),
            percentile(leaves, 90), leaves.back());
    std::printf("\n");
    for (const auto& [why, n] : failures) std::printf("  %d x %s\n", n, why.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "host" && mode != "join") {
        std::fprintf(stderr, "usage: join_probe host LOBBY SECONDS | join LOBBY COUNT\n");
        return 2;
    }
    std::string error;
    auto lobby = parseLobby(argv[2], error);
    if (!lobby) {
        std::fprintf(stderr, "join_probe: %s\n", error.c_str());
        return 2;
    }
    Session s(systemNetwork());
    try {
        return mode == "host" ? host(s, *lobby, std::stoi(argv[3]))
                              : join(s, *lobby, std::stoi(argv[3]));
    } catch (const SessionError& e) {
        std::fprintf(stderr, "join_probe: %s\n", e.what());
        return 1;
    }
}
