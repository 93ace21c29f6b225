/*
 * Unique pointers that free ENet hosts and packets through ENet's own destroy calls.
 */
#pragma once
// RAII for ENet's host and packets.

#include <enet/enet.h>

#include <memory>

namespace varnok {

struct EnetHostDelete {
    void operator()(ENetHost* host) const { enet_host_destroy(host); }
};
using EnetHost = std::unique_ptr<ENetHost, EnetHostDelete>;

// A packet that enet_peer_send has accepted belongs to ENet, so release it from here first.
struct EnetPacketDelete {
    void operator()(ENetPacket* packet) const { enet_packet_destroy(packet); }
};
using EnetPacket = std::unique_ptr<ENetPacket, EnetPacketDelete>;

}  // namespace varnok
