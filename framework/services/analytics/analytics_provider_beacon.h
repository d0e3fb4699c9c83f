// AnalyticsProviderBeacon: the analytics client. Events are queued durably (AnalyticsQueue) and posted in
// batches as JSON to the collector of the active environment configuration:
//
//   POST <collector>  {"events": [{"event_id", "name", "time_ms", "user_id", "visit", "parameters": {..}}]}
//
// A 2xx answer removes the batch from the queue; anything else is retried with doubling back-off. Every
// event carries a random event_id so that a batch resent after a crash (delivered, not yet removed) is
// recognised by the collector. Nothing is sent before Initialize() has found its dependencies (the
// collector address and the queue file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/app/scheduler.h"
#include "engine/app/task.h"
#include "engine/app/web_requests.h"
#include "framework/data/singleton.h"
#include "framework/services/analytics/analytics.h"
#include "framework/services/analytics/analytics_queue.h"

namespace Foundry::Proto {

class AnalyticsProviderBeacon : public Singleton<AnalyticsProviderBeacon> {
 public:
  static constexpr size_t maxParameters = 25;
  static constexpr double INACTIVITY_TIMEOUT_SECONDS = 600;  // a new visit begins after this

  struct Settings {
    std::string CollectorUrl;         // http or https
    std::filesystem::path QueueFile;  // beside the preference store
    size_t MaxQueuedEvents = 10000;
    size_t BatchSize = 100;
    double RetryFirstSeconds = 2;
    double RetryMaxSeconds = 600;
    long RequestTimeoutSeconds = 15;
    // The collector's own names for a value, a currency and a price.
    std::string ValueParameter = "_value";
    std::string CurrencyParameter = "_currency";
    std::string PriceParameter = "_price";
  };

  ~AnalyticsProviderBeacon();

  // Where and how to send; `requests` and `scheduler` drive the posts and must outlive the provider's
  // use (Shutdown() detaches them).
  void Configure(Settings settings, lattice::WebRequests* requests, lattice::Scheduler* scheduler);
  void Shutdown();

  void Initialize();
  // Finishes when Initialize() has, or after the time-out; at once when Initialize() never ran.
  lattice::Task<void> WaitForAnalyticsAsync(int timeoutMilliseconds);
  void SetUserId(std::string userId);
  void Send(std::string_view eventName, const AnalyticsParameters& parameters);

  // Finishes a post that ended and starts the next when one is due (each frame of the scheduler).
  void Pump();

  bool IsAvailable() const { return available; }
  size_t QueuedEvents() const;
  uint64_t DroppedEvents() const;
  bool PostInFlight() const { return static_cast<bool>(inFlight); }
  const std::string& UserId() const { return userId; }
  // The parameters of the last event, after the standard copies (tests look at them).
  const AnalyticsParameters& LastEventParameters() const { return eventParameters; }

 private:
  friend class Singleton<AnalyticsProviderBeacon>;
  AnalyticsProviderBeacon() = default;
  std::string ResolveDependencies();  // empty when every dependency is there, else what is missing
  void FinishPost();
  void StartPost();

  Settings settings;
  lattice::WebRequests* web = nullptr;
  lattice::Scheduler* scheduler = nullptr;
  lattice::Scheduler::HookId hook = 0;
  std::unique_ptr<AnalyticsQueue> queue;

  bool available = false;
  bool initializeRan = false;
  bool initializationDone = false;
  AnalyticsParameters eventParameters;
  std::string userId;
  int64_t visit = 0;
  double lastEventAt = -1;

  std::unique_ptr<lattice::WebRequest> inFlight;
  int64_t inFlightLastRow = 0;
  size_t inFlightCount = 0;
  int failedAttempts = 0;
  double nextAttemptAt = 0;
};

}  // namespace Foundry::Proto
