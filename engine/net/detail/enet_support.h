// ENet plumbing shared by the client, the server and the tools.
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <span>
#include <string>

#include "engine/net/wire.h"

namespace relay::detail {

// Initialises ENet once per process; safe to call from any thread, any number of times.
void EnsureEnet();

// Microseconds on a monotonic clock.
std::int64_t NowUs();

// Resolves "127.0.0.1", "localhost" or a host name; false when it does not resolve.
bool ResolveAddress(const std::string& host, std::uint16_t port, ENetAddress& out);

// The port an ENet host's socket is bound to (for hosts bound to port 0).
std::uint16_t BoundPort(ENetHost* host);

// Queues `bytes` on `peer`; returns false when ENet refuses it.
bool Send(ENetPeer* peer, std::uint8_t channel, const Bytes& bytes, bool reliable);

// Peers never throttle our unreliable traffic: input is redundant and already tiny.
void ConfigurePeer(ENetPeer* peer, std::uint32_t timeoutMaxMs);

inline std::span<const std::uint8_t> PacketBytes(const ENetPacket* packet) {
  return {packet->data, packet->dataLength};
}

}  // namespace relay::detail
