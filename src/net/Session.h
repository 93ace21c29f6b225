#pragma once
// The session: a two-player session over a transport with discovery on the local network,
// opened from lobby settings or through the connection dialog's backend. Every event is
// raised on the calling thread, in arrival order, from service().

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/DialogPages.h"
#include "net/Lobby.h"
#include "net/SessionPlayer.h"
#include "net/Transport.h"

namespace varnok {

struct SessionHandlers {
    std::function<void()> playerJoined;  // after an entry was appended to players()
    std::function<void()> playerLeft;    // before the other entry is removed
    std::function<void()> sessionLost;   // the session is closed after it returns
    std::function<void(const std::uint8_t* data, std::size_t size)> message;
    // Asked at every turn of a join or search under way (at least every 20 ms): true ends it
    // with SessionAbort, so that a quit request never waits for the network's time limits.
    std::function<bool()> quitRequested;
};

class Session {
  public:
    // The session reaches the machine's network only through `network`.
    explicit Session(std::unique_ptr<Network> network);
    ~Session();  // leaves the session politely if it is open
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SessionHandlers handlers;

    // Creates or joins the session that the settings name. Returns when this machine's
    // player is in; throws SessionError, or SessionAbort on a quit request.
    void open(const LobbySettings& settings);
    // What the connection dialog needs to create or join a session, which it then opens here.
    std::unique_ptr<DialogBackend> dialogBackend();
    bool isOpen() const;
    // Whether this machine created the session (it places the bonuses of a paired match).
    bool hosting() const;
    // While hosting, the port the session is bound to; else 0.
    std::uint16_t port() const;
    // This machine's player first, the other machine's second.
    const std::vector<SessionPlayer>& players() const;
    // Flushed at once. Reliable: guaranteed, in order. Newest-only, for a state that the
    // next one replaces: may be lost or overtaken, never held back behind a lost one.
    void send(std::uint32_t to, const std::uint8_t* data, std::size_t size,
              Delivery how = Delivery::reliable);
    // Drains every network event in arrival order and raises the handlers.
    void service();
    // The socket to wait on, or -1 while closed.
    int socketFd() const;
    // True in a joined match with no join under way while the socket is not busy: then it
    // need not wake the wait, as long as service() runs before each frame step. The other
    // machine sends one message a step, which needs no acknowledgement, and a datagram left
    // waiting wakes nobody. More than busyDatagrams read by one service (a flood, a backlog) and
    // the socket wakes the wait again, as outside a match, until busyWatch has passed
    // without that.
    bool socketQuiet() const;
    static constexpr std::uint32_t busyDatagrams = 16;
    static constexpr auto busyWatch = std::chrono::seconds(1);
    // Leaves the session (after what is queued, up to three seconds for the confirmation;
    // a peer that has not confirmed by then is told once more, at once).
    void close();
    // The bytes this machine's transport has sent and received on the wire since the
    // session was opened (0 while closed), for benchmarks.
    std::uint32_t wireBytesSent() const;
    std::uint32_t wireBytesReceived() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnok
