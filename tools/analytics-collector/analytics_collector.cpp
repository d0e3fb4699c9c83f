/*
 * Answers POSTs on any path and keeps the events they carry. The handler that Install registers
 * runs on httplib's threads: it may act out a failure, then parses the body, and under the mutex
 * drops repeats, stores the rest and appends them to the file. The accessors lock the same mutex,
 * so they can be called while batches arrive. Start binds before it starts the listening thread,
 * and Stop ends that thread and joins it.
 */
#include "tools/analytics-collector/analytics_collector.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

namespace Foundry::Proto {

// The mutex guards the ids, the events and both counters; failure is atomic because the handler
// reads it before locking.
struct AnalyticsCollector::Server {
  httplib::Server http;
  std::filesystem::path outFile;
  std::atomic<Failure> failure{Failure::None};
  mutable std::mutex mutex;
  std::set<std::string> seenIds;
  std::vector<std::string> events;
  size_t batches = 0;
  size_t duplicates = 0;

  void Install() {
    http.set_keep_alive_max_count(1);  // one batch per connection: stopping never waits on idle clients
    http.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      const Failure now = failure.load();
      if (now == Failure::Http500) {
        response.status = 500;
        response.set_content(R"({"error":"collector failing on purpose"})", "application/json");
        return;
      }
      // Sleeps before taking the lock, so the accessors stay usable meanwhile; the batch is then
      // kept as usual.
      if (now == Failure::Slow) std::this_thread::sleep_for(std::chrono::seconds(SLOW_SECONDS));
      // With exceptions off, a malformed body gives a discarded value and so a 400.
      const nlohmann::json batch = nlohmann::json::parse(request.body, nullptr, false);
      if (batch.is_discarded() || !batch.contains("events") || !batch["events"].is_array()) {
        response.status = 400;
        response.set_content(R"({"error":"expected {\"events\": [...]}"})", "application/json");
        return;
      }
      std::lock_guard lock(mutex);
      ++batches;
      std::ofstream out;
      if (!outFile.empty()) out.open(outFile, std::ios::app);
      for (const nlohmann::json& event : batch["events"]) {
        const std::string id = event.value("event_id", std::string());
        // An event without an id is always kept. Ids a, b, a keep two events and count one
        // duplicate.
        if (!id.empty() && !seenIds.insert(id).second) {
          ++duplicates;
          continue;
        }
        events.push_back(event.dump());
        if (out) out << events.back() << '\n';
      }
      response.set_content(R"({"ok":true})", "application/json");
    });
  }
};

AnalyticsCollector::AnalyticsCollector(std::filesystem::path outFile) : server(std::make_unique<Server>()) {
  server->outFile = std::move(outFile);
  server->Install();
}

AnalyticsCollector::~AnalyticsCollector() {
  Stop();
}

bool AnalyticsCollector::Start(const std::string& host, int requestedPort) {
  if (requestedPort == 0) {
    port = server->http.bind_to_any_port(host);
  } else {
    port = server->http.bind_to_port(host, requestedPort) ? requestedPort : -1;
  }
  if (port <= 0) return false;
  thread = std::thread([this] { server->http.listen_after_bind(); });
  // Returns only once the server runs, so that a Stop right after Start has something to stop.
  while (!server->http.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void AnalyticsCollector::Stop() {
  // Not joinable when Start never succeeded or Stop already ran, which lets the destructor call it
  // again.
  if (!thread.joinable()) return;
  server->http.stop();
  thread.join();
}

void AnalyticsCollector::SetFailure(Failure failure) {
  server->failure = failure;
}

std::vector<std::string> AnalyticsCollector::Events() const {
  std::lock_guard lock(server->mutex);
  return server->events;
}

size_t AnalyticsCollector::Batches() const {
  std::lock_guard lock(server->mutex);
  return server->batches;
}

size_t AnalyticsCollector::Duplicates() const {
  std::lock_guard lock(server->mutex);
  return server->duplicates;
}

}  // namespace Foundry::Proto
