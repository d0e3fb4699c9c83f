#include "engine/net/detail/enet_support.h"

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace relay::detail {

void EnsureEnet() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (enet_initialize() == 0) std::atexit(enet_deinitialize);
  });
}

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool ResolveAddress(const std::string& host, std::uint16_t port, ENetAddress& out) {
  EnsureEnet();
  out.port = port;
  return enet_address_set_host(&out, host.c_str()) == 0;
}

std::uint16_t BoundPort(ENetHost* host) {
  ENetAddress address{};
  if (enet_socket_get_address(host->socket, &address) != 0) return 0;
  return address.port;
}

bool Send(ENetPeer* peer, std::uint8_t channel, std::span<const std::uint8_t> bytes, bool reliable) {
  if (bytes.empty() || peer == nullptr) return false;
  const enet_uint32 flags = reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
  if (packet == nullptr) return false;
  if (enet_peer_send(peer, channel, packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

void ConfigurePeer(ENetPeer* peer, std::uint32_t silenceLimitMs) {
  // Deceleration 0 keeps the packet throttle at its maximum, so ENet never drops our unreliable input.
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
  // ENet doubles a reliable command's retry time after every loss, so a tight time-out of its own ends a
  // lossy but live link after three or four unlucky losses in a row (10% each way does it every few
  // minutes). The owners time out on silence instead, and a session's stream of unreliable packets
  // keeps a live link from ever falling silent.
  enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT,
                    std::max<std::uint32_t>(ENET_PEER_TIMEOUT_MINIMUM, silenceLimitMs),
                    std::max<std::uint32_t>(ENET_PEER_TIMEOUT_MAXIMUM, silenceLimitMs));
  // A silent link is probed four times a second, so that the time-out starts soon after the silence.
  enet_peer_ping_interval(peer, 250);
}

}  // namespace relay::detail
