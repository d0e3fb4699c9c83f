// The cost of one client frame: a 20-character race on the software renderer at 1280x720, the whole app
// loop (input, the simulation tick, screens, tweens, layout, world paint, UI paint, present) on the fake
// clock, so every frame is one tick. Reports the heap allocations per steady-state frame as
// allocs_per_frame, and each stage's share from the loop's own stage timers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench-match/allocation_counter.h"
#include "bench/support/bench_cli.h"
#include "client/app/game_app.h"
#include "framework/services/analytics/analytics_provider_beacon.h"

namespace {

std::unique_ptr<client::GameApp> OpenApp(int width, int height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  client::GameOptions options;
  options.Width = width;
  options.Height = height;
  options.Hidden = true;
  options.FakeClock = true;
  options.ContentRoot = LATTICE_CONTENT_DIR;
  options.Match.Maps = {"RaceMeadow"};
  options.Match.ScriptedLocalPlayer = true;
  std::string error;
  auto app = client::GameApp::Create(options, &error);
  if (!app) std::fprintf(stderr, "bench-client: %s\n", error.c_str());
  return app;
}

void ClientFrame(benchmark::State& state) {
  auto app = OpenApp(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!app) {
    state.SkipWithError("the app does not open");
    return;
  }
  // Past the map's picture, the start countdown and its "GO!" (the views between maps), into the running
  // race, with every sprite size and text texture made.
  for (int i = 0; i < 700; ++i)
    app->RunFrame();
  // This machine has no analytics collector: the beacon would retry its post every few seconds, network
  // work (a request and its body) rather than frame work.
  Foundry::Proto::AnalyticsProviderBeacon::Instance().Shutdown();
  bench::AllocationScope allocations;
  for (auto _ : state)
    app->RunFrame();
  allocations.Pause();
  const auto frames = static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] = static_cast<double>(allocations.Count()) / frames;
  const auto& timers = app->Loop().Timers();
  for (size_t i = 0; i < lattice::app::StageTimers::COUNT; ++i) {
    const auto stage = static_cast<lattice::app::LoopStage>(i);
    std::string name(lattice::app::StageName(stage));
    for (char& c : name)
      if (c == ' ') c = '_';
    state.counters["us_" + name] = timers.Average[i] * 1e6;
  }
  state.counters["frame_share_60hz"] = timers.FrameAverage * 60;
}
BENCHMARK(ClientFrame)->Args({1280, 720})->Args({720, 1280})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks("bench-client", argc, argv);
}
