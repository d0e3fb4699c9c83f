// Drives session members the way a session runner would: input for the ticks just ahead of the
// server's clock, optional checksums of the confirmed stream, and snapshots on request.
#pragma once

#include "net_test_support.h"

namespace relay::test {

struct Member {
  TestClient Client;
  bool SendsInput = true;
  bool Repeatable = true;
  std::uint32_t NextInputTick = 0;
  std::uint32_t LeadTicks = 2;                        // how far ahead of the server's clock input is sent
  std::uint64_t StreamHash = 1469598103934665603ull;  // FNV-1a over every confirmed tick's inputs

  std::uint8_t Slot() { return Client.Net.Relay().Info().LocalSlot; }
  // The input a member sends for a tick: its slot and the tick, so tests can tell whose it is.
  static Bytes InputFor(std::uint8_t slot, std::uint32_t tick) {
    return {slot, static_cast<std::uint8_t>(tick), static_cast<std::uint8_t>(tick >> 8)};
  }

  void Step() {
    Client.Net.Service();
    InputRelay& relay = Client.Net.Relay();
    if (!relay.Running() || !relay.HasClock() || !SendsInput) return;
    if (relay.LastConfirmedTick() != NO_TICK)
      NextInputTick = std::max(NextInputTick, relay.LastConfirmedTick() + 1);
    const std::uint32_t target = relay.EstimatedServerTick() + LeadTicks;
    while (NextInputTick <= target) {
      relay.SendInput(NextInputTick, InputFor(Slot(), NextInputTick), Repeatable);
      ++NextInputTick;
    }
  }

  // Folds new confirmed ticks into the hash and sends it as the checksum at every interval.
  void HashAndCheck(std::size_t& folded) {
    auto& ticks = Client.Log.Ticks;
    for (; folded < ticks.size(); ++folded) {
      for (const Bytes& input : ticks[folded].Inputs)
        for (const std::uint8_t byte : input)
          StreamHash = (StreamHash ^ byte) * 1099511628211ull;
      const std::uint16_t interval = Client.Net.Relay().Info().ChecksumInterval;
      if (interval != 0 && ticks[folded].Tick % interval == 0)
        Client.Net.Relay().SendChecksum(ticks[folded].Tick, StreamHash);
    }
  }
};

inline bool DriveUntil(const std::vector<Member*>& members, const std::function<bool()>& done,
                       std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    for (Member* m : members)
      m->Step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return done();
}

inline void DriveFor(const std::vector<Member*>& members, std::chrono::milliseconds duration) {
  DriveUntil(
      members, [] { return false; }, duration);
}

}  // namespace relay::test
