// bench-match: the simulation's cost in real matches of the content (lattice-match's matches of one map,
// 20 bots, seed 1), measured on the running map after the countdown (see warm_match.h).
//
//   MatchTick/<map>          one verified tick, for every race and elimination map
//   PredictionWindow/<map>   the worst frame a client renders after a late input: restore the verified
//                            frame, then 9 ticks (the verified one and 8 predicted) each followed by a
//                            save into the frame ring (the verified one also checksummed, as the
//                            session does on a relay's checksum tick: the worst window); the time is
//                            per window, against 16.7 ms of a 60 Hz frame
//   SessionStep/<map>        one tick through the session runner (its frame ring, checksums, events)
//   SyncTest7/<map>          the same with the sync test at distance 7: the tick, then the last 7 ticks
//                            re-simulated from the saved frame and their checksums compared
//   ContinuousSession/<map>, ContinuousNetworkedSession/<map>
//                            20-minute sessions that never go back to an earlier frame (see
//                            continuous_session.cpp)
//
// Every benchmark reports allocs_per_tick, the heap allocations of its timed part per simulated tick
// (re-simulated ticks of the sync test not counted as ticks), and the characters alive on the warm frame
// and at the end of a lap. MatchTick also reports the physics queries of its last tick and the entities
// with a collider on its last frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench-match/allocation_counter.h"
#include "bench/bench-match/continuous_session.h"
#include "bench/bench-match/warm_match.h"
#include "bench/support/bench_cli.h"
#include "engine/physics/frame/physics_frame.h"
#include "engine/session/session_runner.h"

namespace {

using bench::AllocationScope;
using bench::WarmMatch;

constexpr const char* RACE_MAP = "RaceFactory";
constexpr const char* ELIMINATION_MAP = "EliminationStorm";
constexpr int PREDICTED_TICKS = 8;  // how far a client predicts ahead of the verified frame
constexpr int WINDOW_TICKS = PREDICTED_TICKS + 1;
constexpr int32_t WINDOW_START_SPACING = 10;  // ticks between the verified frames the windows start from
constexpr int SYNC_TEST_DEPTH = 7;

const WarmMatch* WarmOrSkip(benchmark::State& state, const std::string& map) {
  std::string error;
  const WarmMatch* match = bench::FindWarmMatch(map, &error);
  if (match == nullptr) state.SkipWithError(error.c_str());
  return match;
}

void ReportMatch(benchmark::State& state, const WarmMatch& match, const AllocationScope& allocations,
                 int64_t ticks) {
  state.counters["allocs_per_tick"] =
      ticks > 0 ? static_cast<double>(allocations.Count()) / static_cast<double>(ticks) : 0.0;
  state.counters["characters"] = match.Characters;
  state.counters["characters_at_lap_end"] = match.CharactersAtLapEnd;
  state.counters["warm_frame"] = match.Warm.Number();
  state.counters["lap_ticks"] = match.LapTicks;
  state.counters["frame_bytes"] = static_cast<double>(match.Warm.Size());
}

// Physics queries the last tick registered (every query of a tick is answered in one batch).
int32_t LastTickQueries(const lattice::Simulation& sim) {
  const lattice::SystemSchedule& schedule = sim.Schedule();
  for (size_t i = 0; i < schedule.Count(); ++i) {
    if (const auto* physics = dynamic_cast<const lattice::Physics2DSystem*>(&schedule.At(i)))
      return physics->Answers().RegisteredCount();
  }
  return 0;
}

// Entities with a collider on a frame (the physics world tests every query against each of them).
int EntityColliders(const WarmMatch& match, lattice::FrameBuffer& frame) {
  lattice::TickScope scope;
  lattice::SimFrame view(frame.Data(), *match.Sim, scope);
  auto filter = view.MakeFilter<lattice::Collider2D>(false);
  lattice::EntityHandle entity;
  lattice::Collider2D* collider;
  int count = 0;
  while (filter.Next(entity, collider))
    ++count;
  return count;
}

void MatchTick(benchmark::State& state, const std::string& map) {
  const WarmMatch* match = WarmOrSkip(state, map);
  if (match == nullptr) return;
  lattice::FrameBuffer frame = match->Warm;
  lattice::EventBuffer events;
  int32_t lapTicks = 0;
  AllocationScope allocations;
  for (auto _ : state) {
    if (lapTicks == match->LapTicks) {
      state.PauseTiming();
      allocations.Pause();
      frame.CopyFrom(match->Warm);
      lapTicks = 0;
      allocations.Resume();
      state.ResumeTiming();
    }
    if (!match->Sim->Tick(frame, match->Input, true, events).Ok) {
      state.SkipWithError("a tick failed");
      break;
    }
    ++lapTicks;
  }
  allocations.Pause();
  ReportMatch(state, *match, allocations, state.iterations());
  state.counters["physics_queries"] = LastTickQueries(*match->Sim);
  state.counters["entity_colliders"] = EntityColliders(*match, frame);
  state.SetItemsProcessed(state.iterations());
}

void PredictionWindow(benchmark::State& state, const std::string& map) {
  const WarmMatch* match = WarmOrSkip(state, map);
  if (match == nullptr) return;
  // The verified frames the windows start from, spread over a lap from the warm frame so that every
  // window ends within the lap.
  std::vector<lattice::FrameBuffer> starts;
  lattice::FrameBuffer frame = match->Warm;
  lattice::EventBuffer events;
  const int32_t lastStart = std::max(0, match->LapTicks - WINDOW_TICKS);
  for (int32_t tick = 0; tick <= lastStart; ++tick) {
    if (tick % WINDOW_START_SPACING == 0) starts.push_back(frame);
    if (!match->Sim->Tick(frame, match->Input, true, events).Ok) {
      state.SkipWithError("a tick failed");
      return;
    }
  }
  std::vector<lattice::FrameBuffer> ring(WINDOW_TICKS, match->Sim->NewFrame());
  size_t start = 0;
  AllocationScope allocations;
  for (auto _ : state) {
    frame.CopyFrom(starts[start]);
    start = (start + 1) % starts.size();
    for (int tick = 0; tick < WINDOW_TICKS; ++tick) {
      const bool verified = tick == 0;
      if (!match->Sim->Tick(frame, match->Input, verified, events).Ok) {
        state.SkipWithError("a tick failed");
        break;
      }
      lattice::FrameBuffer& saved = ring[static_cast<size_t>(tick)];
      saved.CopyFrom(frame);
      if (verified) benchmark::DoNotOptimize(saved.Checksum());
    }
  }
  allocations.Pause();
  ReportMatch(state, *match, allocations, state.iterations() * WINDOW_TICKS);
  state.counters["ticks_per_window"] = WINDOW_TICKS;
  state.SetItemsProcessed(state.iterations());
}

// Ticks through the session runner; with a sync test the session re-simulates the last `depth` ticks
// after each one. A lap starts with `depth` untimed ticks so that every timed tick has its full depth,
// and ends where the other benchmarks' laps end.
void SessionTick(benchmark::State& state, const std::string& map, int depth) {
  const WarmMatch* match = WarmOrSkip(state, map);
  if (match == nullptr) return;
  lattice::SessionSettings settings;
  settings.SyncTestDepth = depth;
  lattice::SessionRunner session(match->NewSimulation(), settings);
  std::string error;
  if (!session.Start().Ok) {
    state.SkipWithError("the session does not start");
    return;
  }
  auto startLap = [&] {
    if (!session.RestoreSnapshot(match->Warm.Bytes(), &error)) return false;
    for (int tick = 0; tick < depth; ++tick) {
      if (!session.Step(lattice::TickInputRecord{}).Ok) return false;
    }
    return true;
  };
  if (!startLap()) {
    state.SkipWithError(
        ("the session does not run from the warm frame: " + error + session.Failure()).c_str());
    return;
  }
  const int32_t timedTicks = std::max(1, match->LapTicks - depth);
  int32_t lapTicks = 0;
  AllocationScope allocations;
  for (auto _ : state) {
    if (lapTicks == timedTicks) {
      state.PauseTiming();
      allocations.Pause();
      const bool restarted = startLap();
      lapTicks = 0;
      allocations.Resume();
      state.ResumeTiming();
      if (!restarted) {
        state.SkipWithError("the session does not restart from the warm frame");
        break;
      }
    }
    if (!session.Step(lattice::TickInputRecord{}).Ok) {
      state.SkipWithError(("the session stopped: " + session.Failure()).c_str());
      break;
    }
    ++lapTicks;
  }
  allocations.Pause();
  ReportMatch(state, *match, allocations, state.iterations());
  state.counters["sync_test_depth"] = depth;
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto exit = bench::InitializeBenchmarks("bench-match", &argc, argv)) return *exit;
  std::string error;
  std::vector<std::string> maps = bench::MatchMaps(&error);
  if (maps.empty()) {
    std::fprintf(stderr, "bench-match: %s\n",
                 error.empty() ? "the content has no race or elimination map" : error.c_str());
    return 1;
  }
  // The two maps of the headline figures first, then the other maps' ticks.
  std::vector<std::string> headline;
  for (const char* map : {RACE_MAP, ELIMINATION_MAP}) {
    if (std::find(maps.begin(), maps.end(), map) != maps.end()) headline.emplace_back(map);
  }
  for (const std::string& map : headline) {
    benchmark::RegisterBenchmark(("MatchTick/" + map).c_str(), MatchTick, map)->Unit(benchmark::kMicrosecond);
  }
  for (const std::string& map : headline) {
    benchmark::RegisterBenchmark(("PredictionWindow/" + map).c_str(), PredictionWindow, map)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("SessionStep/" + map).c_str(), SessionTick, map, 0)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("SyncTest7/" + map).c_str(), SessionTick, map, SYNC_TEST_DEPTH)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const std::string& map : headline)
    bench::RegisterContinuousSessions(map);
  for (const std::string& map : maps) {
    if (std::find(headline.begin(), headline.end(), map) != headline.end()) continue;
    benchmark::RegisterBenchmark(("MatchTick/" + map).c_str(), MatchTick, map)->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
