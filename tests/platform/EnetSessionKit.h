#pragma once
// Helpers for the session tests over real ENet and UDP sockets on 127.0.0.1, on ports the
// kernel chooses.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include <chrono>
#include <optional>
#include <string>

#include "net/SessionKit.h"
#include "net/SessionProtocol.h"
#include "platform/SystemNetwork.h"

namespace varnok::testing {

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

// Asks the host at `to` for a cookie from the ENet client's own socket, as a joining
// program does (a cookie is good only from the source it was given to), in the words of
// protocol `version`; nothing without an answer within a second.
inline std::optional<proto::CookieAnswer> askCookie(ENetHost* client, const ENetAddress& to,
                                                    std::uint16_t version = proto::version) {
    proto::Bytes q = proto::encodeCookieRequest();
    q[16] = static_cast<std::uint8_t>(version >> 8);
    q[17] = static_cast<std::uint8_t>(version);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        ENetBuffer out{};
        out.data = q.data();
        out.dataLength = q.size();
        enet_socket_send(client->socket, &to, &out, 1);
        enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
        if (enet_socket_wait(client->socket, &wait, 200) != 0 || !(wait & ENET_SOCKET_WAIT_RECEIVE))
            continue;
        std::uint8_t buf[64];
        ENetBuffer in{};
        in.data = buf;
        in.dataLength = sizeof buf;
        ENetAddress from{};
        int n = enet_socket_receive(client->socket, &from, &in, 1);
        if (n <= 0) continue;
        if (auto a = proto::decodeCookieAnswer({buf, static_cast<std::size_t>(n)})) return a;
    }
    return std::nullopt;
}

// A connect as a joining program makes it: the cookie first. Null without a cookie.
inline ENetPeer* cookieConnect(ENetHost* client, const ENetAddress& to) {
    auto a = askCookie(client, to);
    if (!a || a->otherVersion) return nullptr;
    return enet_host_connect(client, &to, 1, a->cookie);
}

// A hand-made host's intercept: every cookie request is given the cookie 7, so that a
// joining program connects to it.
inline int answerAnyCookie(ENetHost* host, ENetEvent*) {
    auto q = proto::decodeCookieRequest({host->receivedData, host->receivedDataLength});
    if (!q) return 0;
    proto::Bytes c = proto::encodeCookie(7);
    ENetBuffer out{};
    out.data = c.data();
    out.dataLength = c.size();
    enet_socket_send(host->socket, &host->receivedAddress, &out, 1);
    return 1;
}

}  // namespace varnok::testing
