// The relay server run inside the client process on loopback, so that offline play takes the same
// path as online play. It serves on its own thread; the owner only starts and stops it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "engine/net/server.h"

namespace relay {

class EmbeddedServer {
 public:
  EmbeddedServer() = default;
  ~EmbeddedServer();
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  // Binds 127.0.0.1 on an ephemeral port (unless `config.Port` is set) and starts serving.
  bool Start(ServerConfig config = {}, std::string* error = nullptr);
  // Disconnects everyone and joins the thread.
  void Stop();
  // Stops at once without telling the clients, as a crashed server would (tests).
  void Kill();

  bool Running() const { return thread_.joinable(); }
  std::uint16_t Port() const { return port_; }
  const ServerMetrics& Metrics() const { return server_->Metrics(); }

 private:
  void Join(bool polite);

  std::unique_ptr<Server> server_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> polite_{true};
  std::uint16_t port_ = 0;
};

}  // namespace relay
