#pragma once
// Helpers for the session tests over real ENet and UDP sockets on 127.0.0.1, on ports the
// kernel chooses.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "net/test_session_kit.h"
#include "platform/SystemNetwork.h"

namespace varnok::testkit {

// A port G whose neighbour G + 1 (the discovery port) is free as well, both on UDP, so
// that tests can run beside other ctest processes. The kernel chose G just now.
inline int freePortPair() {
    for (;;) {
        int a = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        socklen_t len = sizeof addr;
        bind(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        getsockname(a, reinterpret_cast<sockaddr*>(&addr), &len);
        int port = ntohs(addr.sin_port);
        int b = socket(AF_INET, SOCK_DGRAM, 0);
        addr.sin_port = htons(static_cast<std::uint16_t>(port + 1));
        bool free = port < 65535 && bind(b, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(a);
        close(b);
        if (free) return port;
    }
}

// A session over this machine's ENet and UDP sockets.
struct EnetSession : Session {
    EnetSession() : Session(systemNetwork()) {}
};

inline std::string hostLobby(int port, const std::string& player = "Host",
                             const std::string& extra = "") {
    return "mode=create;player=" + player + ";port=" + std::to_string(port) +
           ";discovery=" + std::to_string(port + 1) + extra;
}
inline std::string searchLobby(int port, const std::string& player = "Guest",
                               const std::string& extra = "") {
    return "mode=join;player=" + player + ";port=" + std::to_string(port) +
           ";discovery=" + std::to_string(port + 1) + ";broadcast=127.255.255.255" + extra;
}
inline std::string addressLobby(int port, const std::string& player = "Guest",
                                const std::string& extra = "") {
    return "mode=join;player=" + player + ";address=127.0.0.1;port=" + std::to_string(port) +
           ";discovery=" + std::to_string(port + 1) + extra;
}

}  // namespace varnok::testkit
