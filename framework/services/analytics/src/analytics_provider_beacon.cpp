/*
 * Writes each event to the on-disk queue first and posts it later in batches, so a network failure
 * delays events instead of losing them. Configure stores the collaborators and hooks Pump into the
 * scheduler; Initialize then opens the queue, and until it succeeds Send and Pump return at once.
 * Pump keeps at most one request in flight: StartPost reads the oldest rows without deleting them,
 * and FinishPost deletes them on a 2xx answer or sets a later time for the next attempt.
 */
#include "framework/services/analytics/analytics_provider_beacon.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>

namespace Foundry::Proto {

namespace {

// Two 64-bit draws, each padded to 16 hex digits, give a fixed 32 characters. The generator is
// shared by all calls without a lock, so calls must not overlap.
std::string NewEventId() {
  static std::mt19937_64 generator{std::random_device{}()};
  return fmt::format("{:016x}{:016x}", generator(), generator());
}

// Wall-clock time, unlike the scheduler time used for visits and retries: it is fixed when the
// event is built, so an event that waits over a restart keeps the time it happened.
int64_t UnixMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A NaN or infinite double turns into null when the JSON is dumped, since JSON has no form for it.
nlohmann::json ToJson(const AnalyticsValue& value) {
  if (const auto* integer = std::get_if<int64_t>(&value)) return *integer;
  if (const auto* number = std::get_if<double>(&value)) return *number;
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return "";  // a missing value is sent as an empty text
}

std::string Describe(const AnalyticsParameters& parameters) {
  std::string out;
  for (const AnalyticsParameter& parameter : parameters) {
    if (!out.empty()) out += ", ";
    out += parameter.Name + "=" + ToJson(parameter.Value).dump();
  }
  return out;
}

bool HasParameter(const AnalyticsParameters& parameters, std::string_view name) {
  return std::any_of(parameters.begin(), parameters.end(),
                     [&](const AnalyticsParameter& parameter) { return parameter.Name == name; });
}

}  // namespace

AnalyticsProviderBeacon::~AnalyticsProviderBeacon() {
  Shutdown();
}

void AnalyticsProviderBeacon::Configure(Settings newSettings, lattice::WebRequests* requests,
                                        lattice::Scheduler* frameSource) {
  // Must run before the members change: the old hook can only be removed through the old
  // scheduler. It also closes the queue, so Initialize has to run again after every Configure.
  Shutdown();
  settings = std::move(newSettings);
  web = requests;
  scheduler = frameSource;
  // The hook captures `this`, so it must be gone before the object is; the destructor sees to that
  // through Shutdown.
  if (scheduler != nullptr) hook = scheduler->AddFrameHook([this] { Pump(); });
}

void AnalyticsProviderBeacon::Shutdown() {
  inFlight.reset();  // an unanswered batch stays queued and goes again at the next start
  if (scheduler != nullptr) scheduler->RemoveFrameHook(hook);
  scheduler = nullptr;
  web = nullptr;
  queue.reset();
  available = false;
  initializeRan = false;
  initializationDone = false;
}

// Returns an empty text on success, otherwise the reason. The queue is opened last, so a bad
// address or a missing web object leaves no file behind.
std::string AnalyticsProviderBeacon::ResolveDependencies() {
  const std::string& url = settings.CollectorUrl;
  if (!url.starts_with("https://") && !url.starts_with("http://")) return "no http(s) collector address";
  if (web == nullptr) return "no web requests";
  std::string problem;
  queue = AnalyticsQueue::Open(settings.QueueFile, settings.MaxQueuedEvents, &problem);
  if (!queue) return "event queue: " + problem;
  return {};
}

void AnalyticsProviderBeacon::Initialize() {
  initializeRan = true;
  initializationDone = false;
  const std::string missing = ResolveDependencies();
  available = missing.empty();
  if (available) {
    lastEventAt = -1;  // the first event opens a visit
    if (const size_t waiting = queue->Count(); waiting > 0)
      spdlog::info("analytics: {} event(s) from earlier runs wait to be sent", waiting);
  } else {
    spdlog::error("Could not resolve all Beacon dependencies: {}", missing);
  }
  // Set on failure too: it means the attempt is over, not that it worked, so a waiter need not sit
  // out its timeout.
  initializationDone = true;
}

// Returns at once when Initialize never ran or has finished. Otherwise it waits for the flag or
// the deadline, 2500 ms being 2.5 s on the scheduler's clock. The predicate uses a local copy of
// the scheduler pointer because Shutdown clears the member; the provider itself must outlive the
// wait.
lattice::Task<void> AnalyticsProviderBeacon::WaitForAnalyticsAsync(int timeoutMilliseconds) {
  if (!initializeRan || initializationDone || scheduler == nullptr) co_return;
  const double deadline = scheduler->Now() + timeoutMilliseconds / 1000.0;
  lattice::Scheduler* frames = scheduler;
  co_await frames->WaitUntil(
      [this, frames, deadline] { return initializationDone || frames->Now() >= deadline; });
}

// Affects later events only, as queued bodies already contain their user id. An id given before
// Initialize succeeds is ignored.
void AnalyticsProviderBeacon::SetUserId(std::string id) {
  if (available) userId = std::move(id);
}

void AnalyticsProviderBeacon::Send(std::string_view eventName, const AnalyticsParameters& parameters) {
  if (!available) return;
  eventParameters.clear();
  for (const AnalyticsParameter& parameter : parameters)
    eventParameters.push_back(parameter);
  const std::pair<std::string_view, const std::string*> standardCopies[] = {
      {"value", &settings.ValueParameter},
      {"currency", &settings.CurrencyParameter},
      {"currency_amount", &settings.PriceParameter}};
  // Adds a copy under the configured name and keeps the original. With ValueParameter "amount",
  // value=5 is sent as value=5 and amount=5. A name already present is left alone, so a caller's
  // own "amount" wins, and a setting equal to the original name adds nothing.
  for (const auto& [name, standardName] : standardCopies) {
    for (const AnalyticsParameter& parameter : parameters) {
      if (parameter.Name != name || HasParameter(eventParameters, *standardName)) continue;
      eventParameters.push_back({*standardName, parameter.Value});
    }
  }
  // Counts the copies added above as well. Going over the maximum is only logged; the event is
  // still queued with all its parameters.
  if (eventParameters.size() > maxParameters)
    spdlog::error("Send Analytics Beacon. Too many parameters. count = {}, max = {}", eventParameters.size(),
                  maxParameters);

  const double now = scheduler != nullptr ? scheduler->Now() : 0;
  // The gap is measured from the previous event, not from the start of the visit, so a steady
  // stream stays in one visit however long it lasts.
  if (lastEventAt < 0 || now - lastEventAt >= INACTIVITY_TIMEOUT_SECONDS) ++visit;
  lastEventAt = now;

  nlohmann::json event = {{"event_id", NewEventId()},
                          {"name", std::string(eventName)},
                          {"time_ms", UnixMilliseconds()},
                          {"user_id", userId},
                          {"visit", visit}};
  nlohmann::json values = nlohmann::json::object();
  // Values are keyed by name, so of two parameters with the same name the later one remains.
  for (const AnalyticsParameter& parameter : eventParameters)
    values[parameter.Name] = ToJson(parameter.Value);
  event["parameters"] = std::move(values);
  if (eventParameters.empty()) {
    spdlog::info("analytics: {}", eventName);
  } else {
    spdlog::info("analytics: {} ({})", eventName, Describe(eventParameters));
  }
  bool stored = false;
  if (const size_t dropped = queue->Push(event.dump(), &stored); dropped > 0)
    spdlog::warn("analytics: the queue is full; dropped the {} oldest event(s) ({} dropped in all)", dropped,
                 queue->Dropped());
  if (!stored) spdlog::error("analytics: could not queue the event {}", eventName);
}

void AnalyticsProviderBeacon::Pump() {
  if (!available || web == nullptr) return;
  if (inFlight) {
    if (!inFlight->IsDone()) return;
    // FinishPost clears `inFlight`, so the code below can start the next batch in the same call.
    // After a success `nextAttemptAt` is 0 and a backlog drains without pause; after a failure it
    // holds the next batch back.
    FinishPost();
  }
  const double now = scheduler != nullptr ? scheduler->Now() : 0;
  if (!inFlight && now >= nextAttemptAt) StartPost();
}

void AnalyticsProviderBeacon::StartPost() {
  std::vector<AnalyticsQueue::Entry> batch = queue->Oldest(settings.BatchSize);
  if (batch.empty()) return;
  // Bodies are already JSON text and are joined without parsing: {"a":1} and {"b":2} give
  // {"events":[{"a":1},{"b":2}]}.
  std::string body = R"({"events":[)";
  for (size_t i = 0; i < batch.size(); ++i) {
    if (i > 0) body += ',';
    body += batch[i].Body;
  }
  body += "]}";
  lattice::WebRequestOptions options;
  options.Url = settings.CollectorUrl;
  options.Headers = {{"Content-Type", "application/json"}};
  options.ConnectTimeoutSeconds = std::min<long>(settings.RequestTimeoutSeconds, 10);
  options.TimeoutSeconds = settings.RequestTimeoutSeconds;
  options.MaxBodyBytes = 64 << 10;
  inFlight = web->Post(std::move(options), std::move(body));
  // The last row is enough to identify the batch: events pushed while the request runs get higher
  // rows, so RemoveThrough leaves them in place.
  inFlightLastRow = batch.back().Row;
  inFlightCount = batch.size();
}

void AnalyticsProviderBeacon::FinishPost() {
  const lattice::WebResponse response = inFlight->Response();
  inFlight.reset();
  // Only now do the rows go. If the collector took a batch but its answer was lost, the same rows
  // are sent again with the same event ids.
  if (response.Result == lattice::WebResult::Success && response.Status >= 200 && response.Status < 300) {
    queue->RemoveThrough(inFlightLastRow);
    failedAttempts = 0;
    nextAttemptAt = 0;
    return;
  }
  const double now = scheduler != nullptr ? scheduler->Now() : 0;
  // Doubles once per earlier failure, up to the maximum. With a first delay of 5 and a maximum of
  // 60 the waits are 5, 10, 20, 40, 60, 60. The loop stops once the maximum is reached, so a long
  // outage cannot overflow the delay.
  double delay = settings.RetryFirstSeconds;
  for (int i = 0; i < failedAttempts && delay < settings.RetryMaxSeconds; ++i)
    delay *= 2;
  delay = std::min(delay, settings.RetryMaxSeconds);
  ++failedAttempts;
  nextAttemptAt = now + delay;
  spdlog::warn("analytics: sending {} event(s) failed ({}); trying again in {:.0f} s", inFlightCount,
               response.Error.empty() ? "status " + std::to_string(response.Status) : response.Error, delay);
}

// 0 while no queue is open, that is before Initialize or after Shutdown, even if the file still
// holds events.
size_t AnalyticsProviderBeacon::QueuedEvents() const {
  return queue ? queue->Count() : 0;
}

uint64_t AnalyticsProviderBeacon::DroppedEvents() const {
  return queue ? queue->Dropped() : 0;
}

}  // namespace Foundry::Proto
