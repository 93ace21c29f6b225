#pragma once
// The session component `dp`: a two-player session over ENet with LAN discovery, lobby
// settings and a connection dialog. Every event is raised on the main thread, in arrival
// order, from service().

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnok {

struct SessionPlayer {
    std::uint32_t id = 0;
    std::string name;  // UTF-8, as the player typed it
    bool remote = false;
};

// Opening failed; what() says why.
class SessionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// The person cancelled the connection dialog: nothing is shown.
class SessionAbort : public std::exception {
  public:
    const char* what() const noexcept override { return "cancelled"; }
};

struct SessionHandlers {
    std::function<void()> addPlayer;     // after an entry was appended to players()
    std::function<void()> deletePlayer;  // before the other entry is removed
    std::function<void()> sessionLost;   // the session is closed after it returns
    std::function<void(const std::uint8_t* data, std::size_t size)> message;
};

class Session {
  public:
    Session();
    ~Session();  // leaves the session politely if it is open
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SessionHandlers handlers;

    // Opens the session: from VARNOK_LOBBY when set, else through the connection dialog.
    // `cancelled` true makes the dialog return at once as cancelled (after a quit request).
    // Returns when this machine's player is in; throws SessionError or SessionAbort.
    void open(bool cancelled);
    bool isOpen() const;
    // Whether this machine created the session (it places the bonuses of a paired match).
    bool hosting() const;
    // This machine's player first, the other machine's second.
    const std::vector<SessionPlayer>& players() const;
    // Guaranteed, ordered delivery; flushed at once.
    void send(std::uint32_t to, const std::uint8_t* data, std::size_t size);
    // Drains every network event in arrival order and raises the handlers.
    void service();
    // The socket to wait on, or -1 while closed.
    int socketFd() const;
    // Leaves the session (disconnect_later, up to one second for the confirmation).
    void close();
    // The bytes this machine's ENet host has sent and received on the wire since the session
    // was opened (ENet's own counters; 0 while closed), for benchmarks.
    std::uint32_t wireBytesSent() const;
    std::uint32_t wireBytesReceived() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnok
