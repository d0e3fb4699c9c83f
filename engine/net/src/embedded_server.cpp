/*
 * Runs a Server on a background thread, with its bind host forced to loopback. Start reports
 * failure before any thread exists; afterwards the thread services the server until Join signals
 * it, then ends it politely or abruptly.
 */
#include "engine/net/embedded_server.h"

namespace relay {

EmbeddedServer::~EmbeddedServer() {
  Stop();
}

bool EmbeddedServer::Start(ServerConfig config, std::string* error) {
  if (Running()) {
    if (error) *error = "already running";
    return false;
  }
  config.BindHost = "127.0.0.1";
  server_ = std::make_unique<Server>(std::move(config));
  if (!server_->Start(error)) {
    server_.reset();
    return false;
  }
  port_ = server_->Port();
  stop_ = false;
  thread_ = std::thread([this] {
    while (!stop_.load(std::memory_order_acquire))
      server_->Service(5);
    if (polite_.load()) {
      server_->Shutdown();
    } else {
      server_->Kill();
    }
  });
  return true;
}

void EmbeddedServer::Join(bool polite) {
  if (!thread_.joinable()) return;
  polite_ = polite;
  // Stored after polite_, so the loop's acquire load that sees true also sees the chosen ending.
  stop_.store(true, std::memory_order_release);
  thread_.join();
}

void EmbeddedServer::Stop() {
  Join(true);
}
void EmbeddedServer::Kill() {
  Join(false);
}

}  // namespace relay
