// lattice-play: what `scripts/play` starts. Until the client exists it runs a headless session of the
// game's simulation with 20 scripted players and prints what happened.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "engine/ecs/map_asset.h"
#include "engine/session/session_runner.h"
#include "simulation/game.h"
#include "simulation/model/model.h"

int main(int argc, char** argv) {
  CLI::App app{"Runs a headless session of the game's simulation (the playable client comes later)."};
  int32_t seed = 1;
  int ticks = 600;
  app.add_option("--seed", seed, "seed of the match's random generator");
  app.add_option("--ticks", ticks, "ticks to run (60 per second)")->check(CLI::Range(1, 1000000));
  CLI11_PARSE(app, argc, argv);

  auto assets = std::make_shared<lattice::AssetDatabase>();
  auto map = std::make_unique<lattice::MapAsset>();
  map->SceneName = "Sandbox";
  assets->Add("maps/sandbox", std::move(map));

  game::RuntimeConfig config;
  config.Seed = seed;
  config.Map = lattice::AssetRef::FromPath("maps/sandbox");
  config.MapsToPlay = 1;
  config.RealPlayers = 20;
  std::string error;
  game::PlatformerGame game;
  auto sim = lattice::Simulation::Create(game, assets, game::RuntimeConfig::ToByteArray(config),
                                         lattice::SimulationSettings{20}, &error);
  if (!sim) {
    std::cerr << "lattice-play: " << error << "\n";
    return 2;
  }
  lattice::SessionRunner runner(std::move(sim));
  if (const auto started = runner.Start(); !started.Ok) {
    std::cerr << "lattice-play: " << started.Error << "\n";
    return 1;
  }
  const auto begin = std::chrono::steady_clock::now();
  for (int32_t tick = 0; tick < ticks; ++tick) {
    lattice::TickInputRecord record;
    record.Tick = tick;
    for (int slot = 0; slot < 20; ++slot) {
      const game::WireInput input{135, false, (tick + slot * 7) % 90 == 0, false};
      const auto bytes = game::EncodeWireInput(input);
      record.Slots[static_cast<size_t>(slot)].Input.assign(bytes.begin(), bytes.end());
      if (tick == 0) {
        game::RuntimePlayer player;
        player.NickName = "Player " + std::to_string(slot + 1);
        record.Slots[static_cast<size_t>(slot)].PlayerData = game::RuntimePlayer::ToByteArray(player);
      }
    }
    if (const auto result = runner.Step(std::move(record)); !result.Ok) {
      std::cerr << "lattice-play: " << result.Error << "\n";
      return 1;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("headless session: %d ticks (%.1f s of play) of 20 scripted players, seed %d\n", ticks, ticks / 60.0, seed);
  std::printf("final checksum %016llx, %.0f ticks/s\n",
              static_cast<unsigned long long>(runner.VerifiedFrame().Checksum()), ticks / seconds);
  std::printf("the match rules, bots and the client are not built yet: this is the simulation platform alone\n");
  return 0;
}
