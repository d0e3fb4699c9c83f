// A UDP link simulator between relay peers, for tests: it forwards datagrams between the clients that
// send to its port and one upstream server, dropping, delaying, duplicating and reordering them as
// configured. Every decision comes from one seeded generator, so a fault pattern repeats run to run.
// Needs no privileges; it runs on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace relay {

struct FaultConfig {
  std::uint32_t DropPercent = 0;       // each datagram, each direction
  std::uint32_t DelayMs = 0;           // added one-way latency
  std::uint32_t JitterMs = 0;          // plus a uniform 0..JitterMs on top
  std::uint32_t DuplicatePercent = 0;  // datagrams sent twice (the copy with its own delay)
  std::uint32_t ReorderPercent = 0;    // datagrams held back so that later ones overtake them
  std::uint32_t ReorderHoldMs = 15;    // how long a reordered datagram is held
  std::uint64_t Seed = 1;
};

struct FaultStats {
  std::uint64_t Forwarded = 0;
  std::uint64_t Dropped = 0;
  std::uint64_t Duplicated = 0;
  std::uint64_t Reordered = 0;
};

class FaultShim {
 public:
  FaultShim();
  ~FaultShim();
  FaultShim(const FaultShim&) = delete;
  FaultShim& operator=(const FaultShim&) = delete;

  // Listens on 127.0.0.1 (ephemeral port) and forwards to upstreamHost:upstreamPort.
  bool Start(const FaultConfig& config, const std::string& upstreamHost, std::uint16_t upstreamPort,
             std::string* error = nullptr);
  void Stop();
  std::uint16_t Port() const { return port_; }
  // Changes the faults while running (the generator keeps its sequence).
  void SetConfig(const FaultConfig& config);
  FaultStats Stats() const;

 private:
  struct Impl;
  void Run();

  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::uint16_t port_ = 0;
};

}  // namespace relay
