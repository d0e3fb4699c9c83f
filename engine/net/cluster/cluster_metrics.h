// Counters of a cluster role, safe to read from another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace relay::cluster {

struct ClusterMetrics {
  std::atomic<std::uint64_t> Placements{0};       // operations handed to a game node (master)
  std::atomic<std::uint64_t> Reservations{0};     // places reserved in existing rooms (master)
  std::atomic<std::uint64_t> DirectoryErrors{0};  // directory calls that failed
  std::atomic<std::uint64_t> TicketRefusals{0};   // operations refused for their ticket (game node)
  std::atomic<std::uint64_t> TicketsAdmitted{0};  // (game node)
  std::atomic<std::int64_t> DirectoryUp{0};       // gauge: 1 while the directory answers

  std::string RenderPrometheus(const std::string& role) const;
};

}  // namespace relay::cluster
