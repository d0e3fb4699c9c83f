// Counters of a relay server, safe to read from another thread while the server runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace relay {

struct ServerMetrics {
  // Upper bounds (microseconds) of the tick-confirm latency histogram; the last bucket is +Inf.
  static constexpr std::array<std::int64_t, 10> LATENCY_BUCKETS_US = {250,  500,   1000,  2000,  4000,
                                                                      8000, 16000, 17700, 33000, 66000};

  std::string Version;                       // of the running server; set before it starts
  std::atomic<std::int64_t> StartedUs{-1};   // steady-clock microseconds of the start; -1 before
  std::atomic<bool> Draining{false};         // no new rooms: the server is shutting down
  std::atomic<std::int64_t> Connections{0};  // gauge: open connections
  std::atomic<std::int64_t> Rooms{0};        // gauge: rooms held
  std::atomic<std::int64_t> Players{0};      // gauge: active players in rooms
  std::atomic<std::int64_t> Sessions{0};     // gauge: rooms with a running input relay
  std::atomic<std::uint64_t> TicksConfirmed{0};
  std::atomic<std::uint64_t> LateInputs{0};     // input that arrived after its tick was confirmed without it
  std::atomic<std::uint64_t> RefusedInputs{0};  // input for another slot or outside a session
  std::atomic<std::uint64_t> Desyncs{0};
  std::atomic<std::uint64_t> StartTimeouts{0};
  std::atomic<std::uint64_t> DroppedPeers{0};  // peers dropped for malformed messages or flooding
  std::atomic<std::uint64_t> RefusedHandshakes{0};
  std::atomic<std::uint64_t> BytesIn{0};
  std::atomic<std::uint64_t> BytesOut{0};
  std::array<std::atomic<std::uint64_t>, LATENCY_BUCKETS_US.size() + 1> LatencyBuckets{};
  std::atomic<std::uint64_t> LatencySumUs{0};
  std::atomic<std::uint64_t> LatencyCount{0};

  // Records one tick confirmation `latencyUs` after the tick began.
  void RecordConfirmLatency(std::int64_t latencyUs);
  // The Prometheus text exposition of every counter.
  std::string RenderPrometheus() const;
  // Seconds since the start (0 before it).
  double UptimeSeconds() const;
  // Steady-clock microseconds now, the clock of StartedUs.
  static std::int64_t NowUs();
};

}  // namespace relay
