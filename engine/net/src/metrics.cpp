/*
 * Sorts tick latencies into a histogram and renders it with the server's gauges and counters as
 * Prometheus text. Recording adds to atomics and rendering loads them, both with relaxed ordering
 * and no lock, so values in one rendering need not stem from the same instant. Buckets are stored
 * as separate counts and summed up while rendering.
 */
#include "engine/net/metrics.h"

#include <fmt/format.h>

#include <chrono>

namespace relay {

void ServerMetrics::RecordConfirmLatency(std::int64_t latencyUs) {
  // A negative value would wrap to a huge number in the unsigned cast for the sum below.
  if (latencyUs < 0) latencyUs = 0;
  std::size_t bucket = 0;
  // Bounds are inclusive: with bounds 1000 and 2000, a latency of 1000 stops at bucket 0 and 1001
  // goes to bucket 1. A value above the last bound ends at index size(), so LatencyBuckets needs
  // one slot more than there are bounds.
  while (bucket < LATENCY_BUCKETS_US.size() && latencyUs > LATENCY_BUCKETS_US[bucket])
    ++bucket;
  LatencyBuckets[bucket].fetch_add(1, std::memory_order_relaxed);
  LatencySumUs.fetch_add(static_cast<std::uint64_t>(latencyUs), std::memory_order_relaxed);
  LatencyCount.fetch_add(1, std::memory_order_relaxed);
}

namespace {
// Works for atomics of differing value types; the name fills three places, as HELP, TYPE and the
// sample must agree on it.
template <typename T>
void Metric(std::string& out, const char* name, const char* type, const char* help,
            const std::atomic<T>& value) {
  out += fmt::format("# HELP {0} {1}\n# TYPE {0} {2}\n{0} {3}\n", name, help, type,
                     value.load(std::memory_order_relaxed));
}
}  // namespace

// A steady clock has an arbitrary epoch, so these values serve for differences, not as calendar
// time.
std::int64_t ServerMetrics::NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double ServerMetrics::UptimeSeconds() const {
  // A negative start time means the server has not started, which reads as an uptime of 0.
  const std::int64_t started = StartedUs.load(std::memory_order_relaxed);
  return started < 0 ? 0.0 : static_cast<double>(NowUs() - started) / 1e6;
}

std::string ServerMetrics::RenderPrometheus() const {
  std::string out;
  // Label values escape backslashes, quotes and line breaks.
  std::string version;
  // Both branches yield a temporary string that lives until the loop ends. A version a"b comes out
  // as a\"b.
  for (const char c : Version.empty() ? std::string("unknown") : Version) {
    if (c == '\\' || c == '"') version += '\\';
    if (c == '\n') {
      version += "\\n";
      continue;
    }
    version += c;
  }
  // Doubled braces are fmt's escape for the literal braces around the label.
  out += fmt::format(
      "# HELP relay_build_info The running server's version.\n# TYPE relay_build_info gauge\n"
      "relay_build_info{{version=\"{}\"}} 1\n",
      version);
  out += fmt::format(
      "# HELP relay_uptime_seconds Seconds since the server started.\n# TYPE relay_uptime_seconds gauge\n"
      "relay_uptime_seconds {:.3f}\n",
      UptimeSeconds());
  out += fmt::format(
      "# HELP relay_draining 1 while the server drains (no new rooms, shutting down), else 0.\n"
      "# TYPE relay_draining gauge\nrelay_draining {}\n",
      Draining.load(std::memory_order_relaxed) ? 1 : 0);
  Metric(out, "relay_connections", "gauge", "Open client connections.", Connections);
  Metric(out, "relay_rooms", "gauge", "Rooms held.", Rooms);
  Metric(out, "relay_players", "gauge", "Active players in rooms.", Players);
  Metric(out, "relay_sessions", "gauge", "Rooms with a running input relay.", Sessions);
  Metric(out, "relay_ticks_confirmed_total", "counter", "Ticks confirmed and broadcast.", TicksConfirmed);
  Metric(out, "relay_late_inputs_total", "counter", "Inputs that arrived after their tick was confirmed.",
         LateInputs);
  Metric(out, "relay_refused_inputs_total", "counter", "Inputs refused (another slot, no session).",
         RefusedInputs);
  Metric(out, "relay_desyncs_total", "counter", "Checksum comparisons that disagreed.", Desyncs);
  Metric(out, "relay_start_timeouts_total", "counter", "Sessions that did not start in time.", StartTimeouts);
  Metric(out, "relay_dropped_peers_total", "counter", "Peers dropped for malformed messages or flooding.",
         DroppedPeers);
  Metric(out, "relay_refused_handshakes_total", "counter", "Hellos refused.", RefusedHandshakes);
  Metric(out, "relay_bytes_in_total", "counter", "UDP payload bytes received.", BytesIn);
  Metric(out, "relay_bytes_out_total", "counter", "UDP payload bytes sent.", BytesOut);
  out +=
      "# HELP relay_tick_confirm_latency_seconds Time from a tick's start to its confirmation.\n"
      "# TYPE relay_tick_confirm_latency_seconds histogram\n";
  // Prometheus buckets are cumulative: stored counts 3, 2 and 1 are written as 3, 5 and 6.
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < LatencyBuckets.size(); ++i) {
    cumulative += LatencyBuckets[i].load(std::memory_order_relaxed);
    // Bounds are kept in microseconds but exposed in seconds, so 5000 becomes 0.005; the slot past
    // the last bound is +Inf.
    const std::string bound = i < LATENCY_BUCKETS_US.size()
                                  ? fmt::format("{:g}", static_cast<double>(LATENCY_BUCKETS_US[i]) / 1e6)
                                  : "+Inf";
    out += fmt::format("relay_tick_confirm_latency_seconds_bucket{{le=\"{}\"}} {}\n", bound, cumulative);
  }
  out += fmt::format("relay_tick_confirm_latency_seconds_sum {:g}\n",
                     static_cast<double>(LatencySumUs.load(std::memory_order_relaxed)) / 1e6);
  out += fmt::format("relay_tick_confirm_latency_seconds_count {}\n",
                     LatencyCount.load(std::memory_order_relaxed));
  return out;
}

}  // namespace relay
