// One controller tick for 20 characters: the systems that register the queries (2), answer them (3),
// resolve contacts and move (10) and set the next velocity (16), on the map of 300 entities of the
// simulation tests.
#include <benchmark/benchmark.h>

#include "simulation/game_fixture.h"

namespace {

void BM_ControllerTick20Characters(benchmark::State& state) {
  game::PlatformerGame game;
  auto sim = game::testing::MakeGameSimulation(game);
  lattice::FrameBuffer frame = sim->NewFrame();
  lattice::EventBuffer events;
  sim->CreateFirstFrame(frame, events);
  lattice::TickInput input;
  const auto running = game::EncodeWireInput(game::WireInput{135, false, false, false});
  for (auto& slot : input.Slots)
    slot.Input = running;
  lattice::TickScope scope;
  scope.Input = &input;
  scope.Events = &events;
  lattice::SimFrame view(frame.Data(), *sim, scope);
  game::testing::AddCharacters(view);
  const size_t systems[] = {2, 3, 10, 16};
  for (auto _ : state) {
    events.Clear();
    for (size_t index : systems)
      sim->Schedule().At(index).Update(view);
    ++view.Platform().Number;  // a new tick for the query batch
  }
  state.counters["characters"] = 20;
}

}  // namespace

BENCHMARK(BM_ControllerTick20Characters);
