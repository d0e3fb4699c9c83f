// AnalyticsCollector: accepts batches of analytics events (POST, {"events": [...]}) on a local port and
// keeps each event once by its event_id, appending it as one JSON line to the output file when given.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Foundry::Proto {

class AnalyticsCollector {
 public:
  // Http500: every batch is refused; Slow: every batch is answered after SLOW_SECONDS.
  enum class Failure { None, Http500, Slow };
  static constexpr int SLOW_SECONDS = 5;

  explicit AnalyticsCollector(std::filesystem::path outFile = {});
  ~AnalyticsCollector();
  AnalyticsCollector(const AnalyticsCollector&) = delete;
  AnalyticsCollector& operator=(const AnalyticsCollector&) = delete;

  // Listens on host:port (0: a free port) on a thread of its own. False when the port cannot be bound.
  bool Start(const std::string& host = "127.0.0.1", int port = 0);
  void Stop();
  int Port() const { return port; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/events"; }

  void SetFailure(Failure failure);
  // The events kept (JSON text each), in arrival order.
  std::vector<std::string> Events() const;
  // Batches received, and events that came again with an event_id already kept.
  size_t Batches() const;
  size_t Duplicates() const;

 private:
  struct Server;
  std::unique_ptr<Server> server;
  std::thread thread;
  int port = 0;
};

}  // namespace Foundry::Proto
