#pragma once
// An in-process network for tests: machines at addresses of their own reach each other's
// transports and datagram sockets with no socket at all. Safe to use from several threads.

#include <cstdint>
#include <memory>

#include "net/Transport.h"

namespace varnok {

class LoopbackWire {
  public:
    // Every machine's one interface broadcasts here.
    static constexpr std::uint32_t broadcast = 0x0a0000ff;  // 10.0.0.255

    LoopbackWire();
    ~LoopbackWire();
    LoopbackWire(const LoopbackWire&) = delete;
    LoopbackWire& operator=(const LoopbackWire&) = delete;

    // The network of the machine at `ip` (say 10.0.0.1). A host refuses to bind a port that
    // another host of the wire holds; a connect that finds no host, or a host whose slots,
    // or whose slots for that address, are all taken, is never answered, as a datagram to
    // nowhere is not. Links never time out: unplug() is the vanished machine.
    std::unique_ptr<Network> machine(std::uint32_t ip);
    // Pulls the cable of the machine at `ip`: both ends of each of its links lose it (a
    // disconnect with reason 0) and nothing it sends arrives any more.
    void unplug(std::uint32_t ip);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace varnok
