// The relay server: matchmaking rooms plus the per-room input relay, over one ENet host.
//
// Single-threaded: one thread calls Service() in a loop (the relay-server executable, or the
// embedded server's own thread). Metrics() may be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/metrics.h"

namespace relay {

struct ServerConfig {
  std::string BindHost = "0.0.0.0";
  std::uint16_t Port = 0;                     // 0: an ephemeral port, see Server::Port()
  std::vector<std::string> Regions = {"eu"};  // regions this process serves
  std::string AppId;                          // empty: any application id is accepted
  std::string Version;                        // reported in the metrics
  std::size_t MaxRooms = 1000;
  std::size_t MaxConnections = 4000;  // at most 4095 (ENet's peer limit)
  // A peer silent this long is dropped. Well above the few seconds a phone app may be paused or a
  // mobile link may stall: such a member catches up with the ticks it missed.
  std::uint32_t PeerTimeoutMs = 30000;
  // A player whose connection was lost (silence, or the link's time-out) keeps its place, and the room
  // lives on, this long at least, whatever the room's player time-to-live, so that it can rejoin.
  std::uint32_t RejoinWindowMs = 60000;
  // A connection must say hello within this time. A burst of connections (a thousand players of fifty
  // rooms at once) queues hellos behind each other's handshakes and retransmissions for seconds.
  std::uint32_t HelloTimeoutMs = 15000;
  // Receive and send buffers of the socket, so that a burst of datagrams waits in the kernel instead
  // of being dropped; the kernel may grant less (net.core.rmem_max / wmem_max), which the start logs.
  std::size_t SocketBufferBytes = 8u << 20;
  std::uint32_t MaxControlMessagesPerSecond = 300;
  std::uint32_t MaxUnreliableMessagesPerSecond = 1000;
};

// What makes a process part of a cluster (engine/net/cluster/roles.h): a master places rooms on game
// nodes, a game node admits only ticket holders. Without one the server holds its rooms itself.
class ServerRole;

class Server {
 public:
  explicit Server(ServerConfig config);
  Server(ServerConfig config, std::unique_ptr<ServerRole> role);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the socket. Returns false with a reason in `error` when it cannot.
  bool Start(std::string* error = nullptr);
  std::uint16_t Port() const;

  // Waits for traffic at most `maxWaitMs` (less when a tick is due), handles it and confirms due ticks.
  void Service(int maxWaitMs);

  // Stops accepting rooms and sessions; waiting rooms are closed, running matches go on until their
  // players leave or `timeLimitMs` passes. Drained() then turns true.
  void BeginDrain(std::int64_t timeLimitMs);
  bool Draining() const;
  bool Drained() const;

  // Disconnects everyone politely and releases the socket.
  void Shutdown();
  // Releases the socket without telling anyone, as a crashed process would (tests).
  void Kill();

  const ServerMetrics& Metrics() const;
  // The Prometheus text of the server's counters and its role's.
  std::string RenderPrometheus() const;

  // Opaque; the cluster roles reach it through engine/net/detail/server_impl.h.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace relay
