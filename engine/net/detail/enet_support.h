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
bool Send(ENetPeer* peer, std::uint8_t channel, std::span<const std::uint8_t> bytes, bool reliable);

// Peers never throttle our unreliable traffic: input is redundant and already tiny. A dead link is
// found by its silence (see `Silent`, after `silenceLimitMs`); ENet's own reliable time-out is left at
// its lenient default, and never ends a link before the silence limit does.
void ConfigurePeer(ENetPeer* peer, std::uint32_t silenceLimitMs = 0);

// Whether ENet time `a` is later than `b` (ENet's clock wraps; later is a small difference ahead).
inline bool Later(enet_uint32 a, enet_uint32 b) {
  return a != b && a - b < 86'400'000u;
}

// Whether nothing (no datagram that ENet counts, no packet) came from `peer` for longer than
// `timeoutMs`: the newer of `heardMs` (the owner's last received packet) and ENet's last receive time.
inline bool Silent(const ENetPeer* peer, enet_uint32 heardMs, enet_uint32 nowMs, std::uint32_t timeoutMs) {
  if (peer->lastReceiveTime != 0 && Later(peer->lastReceiveTime, heardMs)) heardMs = peer->lastReceiveTime;
  return Later(nowMs, heardMs) && nowMs - heardMs > timeoutMs;
}

inline std::span<const std::uint8_t> PacketBytes(const ENetPacket* packet) {
  return {packet->data, packet->dataLength};
}

}  // namespace relay::detail
