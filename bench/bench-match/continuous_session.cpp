// Continuous sessions: one match run without ever going back to an earlier frame, so every tick number
// is new to the session's rings and pools (a lap that replays the same ticks would hide a container
// that grows with the tick number).
//
//   ContinuousSession/<map>            20 minutes of 60 Hz ticks through the session runner, from the
//                                      match's first frame; the time is per tick
//   ContinuousNetworkedSession/<map>   the same match through the embedded relay: one client holds slot
//                                      0, the relay runs at 240 Hz so that 20 minutes of ticks take 5;
//                                      the time is the whole session's
//
// Both report allocs_per_tick, the heap allocations (operator new, in every thread: the embedded
// relay's too) per verified tick once the session runs; the networked one also reports
// client_allocs_per_tick, those of the client's thread (the session and the relay client) alone.
#include "bench/bench-match/continuous_session.h"

#include <array>
#include <chrono>
#include <thread>

#include "bench/bench-match/allocation_counter.h"
#include "engine/net/embedded_server.h"
#include "engine/session/net/networked_session.h"
#include "engine/session/session_runner.h"

namespace bench {
namespace {

constexpr int32_t CONTINUOUS_TICKS = 20 * 60 * 60;  // 20 minutes at 60 Hz
constexpr uint16_t NETWORKED_TICK_RATE = 240;
constexpr int32_t NETWORKED_WARM_UP_TICKS = 600;  // buffers reach their size before counting starts
// The local slot's input every tick: the game's two-byte wire form of no buttons and no direction.
constexpr std::array<uint8_t, 2> NO_INPUT = {0, 0};

void ContinuousSession(benchmark::State& state, const WarmMatch& match) {
  lattice::SessionRunner session(match.NewSimulation(), lattice::SessionSettings{});
  if (!session.Start().Ok) {
    state.SkipWithError("the session does not start");
    return;
  }
  AllocationScope allocations;
  for (auto _ : state) {
    if (!session.Step(lattice::TickInputRecord{}).Ok) {
      state.SkipWithError(("the session stopped: " + session.Failure()).c_str());
      break;
    }
  }
  allocations.Pause();
  const double ticks = static_cast<double>(state.iterations());
  state.counters["allocs_per_tick"] = ticks > 0 ? static_cast<double>(allocations.Count()) / ticks : 0.0;
  state.counters["allocs"] = static_cast<double>(allocations.Count());
  state.counters["verified_ticks"] = ticks;
  state.SetItemsProcessed(state.iterations());
}

template <typename Done>
bool Pump(relay::Client& client, lattice::NetworkedSession* session, Done done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    client.Service();
    if (session != nullptr) session->Update();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

void ContinuousNetworkedSession(benchmark::State& state, const WarmMatch& match) {
  relay::EmbeddedServer server;
  std::string error;
  if (!server.Start({}, &error)) {
    state.SkipWithError(("the embedded relay does not start: " + error).c_str());
    return;
  }
  relay::Client client;
  lattice::NetworkedSessionSettings settings;
  settings.TickRate = NETWORKED_TICK_RATE;
  lattice::NetworkedSession session(
      client, [&match](std::span<const uint8_t>, int, std::string*) { return match.NewSimulation(); },
      lattice::NetworkedSession::InputPollInto(
          [](int32_t, std::vector<uint8_t>& input) { input.assign(NO_INPUT.begin(), NO_INPUT.end()); }),
      settings);
  relay::ClientSettings connect;
  connect.Port = server.Port();
  connect.AppVersion = "bench";
  connect.UserId = "bench";
  connect.Nickname = "Bench";
  relay::RoomOptions options;
  options.MaxPlayers = 1;
  options.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
  const bool joined =
      client.Connect(connect) &&
      Pump(
          client, nullptr, [&] { return client.State() == relay::ClientState::ConnectedToMaster; },
          std::chrono::seconds(10)) &&
      client.CreateRoom("bench", options) &&
      Pump(
          client, nullptr, [&] { return client.InRoom(); }, std::chrono::seconds(10)) &&
      session.Start(match.Config, match.Players) &&
      Pump(
          client, &session, [&] { return session.State() == lattice::NetworkedSessionState::Running; },
          std::chrono::seconds(10));
  if (!joined) {
    state.SkipWithError("the client does not reach a running session");
    return;
  }
  auto verified = [&] { return session.Runner() != nullptr ? session.Runner()->VerifiedTick() : 0; };
  auto failed = [&] { return session.State() != lattice::NetworkedSessionState::Running; };
  const auto budget = std::chrono::seconds(CONTINUOUS_TICKS / NETWORKED_TICK_RATE * 3);
  for (auto _ : state) {
    Pump(
        client, &session, [&] { return failed() || verified() >= NETWORKED_WARM_UP_TICKS; }, budget);
    const int32_t from = verified();
    AllocationScope allocations;
    Pump(
        client, &session, [&] { return failed() || verified() >= from + CONTINUOUS_TICKS; }, budget);
    allocations.Pause();
    const int32_t ticks = verified() - from;
    if (failed() || ticks < CONTINUOUS_TICKS) {
      state.SkipWithError(("the session stopped after " + std::to_string(ticks) +
                           " ticks: " + session.Error() + session.EndMessage())
                              .c_str());
      break;
    }
    state.counters["allocs_per_tick"] = static_cast<double>(allocations.Count()) / ticks;
    state.counters["allocs"] = static_cast<double>(allocations.Count());
    // The client's own thread (session, relay client) apart from the embedded server's.
    state.counters["client_allocs_per_tick"] = static_cast<double>(allocations.CountOnThisThread()) / ticks;
    state.counters["verified_ticks"] = ticks;
    state.counters["desyncs"] = static_cast<double>(session.Desyncs().size());
  }
  client.Disconnect();
  server.Stop();
}

}  // namespace

void RegisterContinuousSessions(const std::string& map) {
  auto run = [map](benchmark::State& state, void (*body)(benchmark::State&, const WarmMatch&)) {
    std::string error;
    const WarmMatch* match = FindWarmMatch(map, &error);
    if (match == nullptr) {
      state.SkipWithError(error.c_str());
      return;
    }
    body(state, *match);
  };
  benchmark::RegisterBenchmark(("ContinuousSession/" + map).c_str(),
                               [run](benchmark::State& state) { run(state, ContinuousSession); })
      ->Iterations(CONTINUOUS_TICKS)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("ContinuousNetworkedSession/" + map).c_str(),
                               [run](benchmark::State& state) { run(state, ContinuousNetworkedSession); })
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kSecond);
}

}  // namespace bench
