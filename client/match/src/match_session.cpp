/*
 * Runs a match inside this process: the setup becomes a runtime config, the config a simulation,
 * and a runner steps that simulation tick by tick. Create comes first, since it starts the runner
 * that the other methods step or read. Each frame goes through Advance, which turns elapsed time
 * into whole ticks, and each tick through StepOnce, which gathers the slots' input and takes at
 * most one command from the queue SendCommand fills. FindContentRoot stands apart and only looks
 * for the content folder on disk.
 */
#include "client/match/match_session.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <spdlog/spdlog.h>

#include "simulation/game.h"
#include "simulation/rules/finish_system.h"

namespace client {

namespace {

constexpr const char* PLAYER_PROTOTYPE = "prototypes/Player";
const std::vector<std::string> FIRST_RUN_MAPS = {"RaceMeadow", "RaceCanyon", "RaceFactory", "EliminationPit"};

// The maps asked for (each known, at most four, no repeats), or the first-run maps the content has,
// topped up with other maps eligible for each round.
bool PickMaps(const content::LoadedContent& loaded, const std::vector<std::string>& wanted,
              std::vector<const content::MapSummary*>& maps, std::string* error) {
  if (wanted.size() > 4) {
    *error = "a match has 1 to 4 maps, not " + std::to_string(wanted.size());
    return false;
  }
  for (const std::string& name : wanted.empty() ? FIRST_RUN_MAPS : wanted) {
    const content::MapSummary* map = loaded.FindMap(name);
    if (map == nullptr) {
      if (wanted.empty()) continue;  // a content without one of the first-run maps plays the others
      *error = "the content has no map '" + name + "'";
      return false;
    }
    if (std::find(maps.begin(), maps.end(), map) != maps.end()) {
      *error = "map '" + name + "' is named twice";
      return false;
    }
    maps.push_back(map);
  }
  // Runs only when no maps were asked for. With two first-run maps found, rounds 2 and 3 (counted
  // from zero) each take the first untaken, non-tutorial map eligible for that round. A round with
  // no candidate adds nothing, so the list can stay shorter than four.
  for (size_t round = maps.size(); wanted.empty() && round < 4; ++round) {
    for (const auto& map : loaded.Maps) {
      const bool taken = std::find(maps.begin(), maps.end(), &map) != maps.end();
      if (!taken && !map.IsTutorial && map.RoundEligible[round]) {
        maps.push_back(&map);
        break;
      }
    }
  }
  if (maps.empty()) *error = "the content has no map to play";
  return !maps.empty();
}

}  // namespace

std::unique_ptr<LocalMatchSession> LocalMatchSession::Create(const content::LoadedContent& loaded,
                                                             const game::RuntimeConfig& matchTemplate,
                                                             const LocalMatchSetup& setup,
                                                             std::string* error) {
  std::vector<const content::MapSummary*> maps;
  if (!PickMaps(loaded, setup.Maps, maps, error)) return nullptr;

  std::unique_ptr<LocalMatchSession> session(new LocalMatchSession());
  game::RuntimeConfig& config = session->config;
  config = matchTemplate;
  config.Seed = setup.Seed;
  lattice::AssetRef* slots[] = {&config.Map, &config.Map2, &config.Map3, &config.Map4};
  // The template may carry maps of its own; clearing the four slots first keeps them out. With two
  // picked maps, slots 0 and 1 are filled, 2 and 3 stay empty and MapsToPlay is 2.
  for (lattice::AssetRef* slot : slots)
    *slot = {};
  for (size_t i = 0; i < maps.size(); ++i)
    *slots[i] = lattice::AssetRef::FromPath(maps[i]->Path);
  config.MapsToPlay = static_cast<uint8_t>(maps.size());
  config.RealPlayers = 1;
  if (loaded.Assets->Find(config.SimulationConfig.Id) == nullptr)
    config.SimulationConfig = lattice::AssetRef::FromPath("configs/Simulation");
  if (loaded.Assets->Find(config.BotPrototype.Id) == nullptr)
    config.BotPrototype = lattice::AssetRef::FromPath("prototypes/Bot");

  static const game::PlatformerGame GAME;  // the game's fixed description; stateless
  // The player count is forced into 1 to 20, so a setup of 0 gives 1 and one of 50 gives 20.
  auto simulation =
      lattice::Simulation::Create(GAME, loaded.Assets, game::RuntimeConfig::ToByteArray(config),
                                  lattice::SimulationSettings{std::clamp(setup.Players, 1, 20)}, error);
  if (!simulation) return nullptr;
  simulation->SetLogSink([](lattice::LogLevel level, std::string_view text) {
    if (level != lattice::LogLevel::Info) spdlog::warn("simulation: {}", text);
  });
  session->runner = std::make_unique<lattice::SessionRunner>(std::move(simulation));
  if (const auto started = session->runner->Start(); !started.Ok) {
    *error = started.Error;
    return nullptr;
  }
  game::RuntimePlayer player;
  player.EntityPrototype = lattice::AssetRef::FromPath(PLAYER_PROTOTYPE);
  player.NickName = setup.NickName;
  player.SkinId = setup.SkinId;
  // The player's data is only encoded here; StepOnce hands it over on tick 0.
  session->playerData = game::RuntimePlayer::ToByteArray(player);
  session->scripted = setup.ScriptedLocalPlayer;
  return session;
}

bool LocalMatchSession::SendCommand(std::unique_ptr<lattice::SimCommand> command) {
  if (!IsRunning() || !command) return false;
  pendingCommands.push_back(std::move(command));
  return true;
}

bool LocalMatchSession::StepOnce() {
  if (!IsRunning()) return false;
  static const auto IDLE = game::EncodeWireInput(game::WireInput{});
  // One record reused tick after tick (the runner copies it), so a steady tick allocates nothing.
  lattice::TickInputRecord& record = stepRecord;
  record.Tick = runner->VerifiedTick();
  // The record is reused, so each slot is reset in full; otherwise the last tick's input or player
  // data would be sent again. Slots nobody steers keep the idle input.
  for (auto& slot : record.Slots) {
    slot.Input.assign(IDLE.begin(), IDLE.end());
    slot.Command.reset();
    slot.PlayerData.clear();
    slot.Connected = true;
  }
  lattice::SlotInputRecord& local = record.Slots[static_cast<size_t>(LocalSlot())];
  local.Connected = true;
  if (record.Tick == 0) local.PlayerData = playerData;
  // The script wins over the input poll, and with neither the local slot stays idle. The hop comes
  // on ticks 0, 40, 80 and so on.
  if (scripted) {  // the local player runs right and hops
    const auto bytes = game::EncodeWireInput(game::WireInput{135, false, record.Tick % 40 == 0, false});
    local.Input.assign(bytes.begin(), bytes.end());
  } else if (inputPoll) {
    const auto bytes = inputPoll();
    local.Input.assign(bytes.begin(), bytes.end());
  }
  // One command per tick of a slot: commands sent in one frame go out on consecutive ticks, in order.
  if (!pendingCommands.empty()) {
    local.Command = std::move(pendingCommands.front());
    pendingCommands.pop_front();
  }
  const lattice::TickResult step = runner->Step(record);
  local.Command.reset();
  if (!step.Ok) spdlog::error("the match stopped: {}", step.Error);
  return step.Ok;
}

// Banks the frame's time and spends it in whole ticks; the remainder waits for the next frame.
// Returns false as soon as a step fails.
bool LocalMatchSession::Advance(const lattice::app::FrameClock& clock) {
  accumulated += clock.UnscaledDeltaTime();
  constexpr double TICK = 1.0 / TICKS_PER_SECOND;
  int ticks = 0;
  // A small tolerance so a fake clock's exact 1/60 s frames give exactly one tick each.
  while (accumulated + 1e-9 >= TICK && ticks < MAX_TICKS_PER_FRAME) {
    accumulated -= TICK;
    ++ticks;
    if (!StepOnce()) return false;
  }
  // After a long stall the backlog is cut to at most one tick, so the match falls behind real time
  // instead of rushing through many frames to catch up.
  if (ticks == MAX_TICKS_PER_FRAME) accumulated = std::min(accumulated, TICK);
  // The tolerance lets a tick run up to 1e-9 s early, which can leave a tiny negative remainder.
  if (accumulated < 0) accumulated = 0;
  return IsRunning();
}

bool LocalMatchSession::IsDecided() {
  lattice::SimFrame frame = runner->View(false);
  return game::FinishSystem::IsMatchDecided(frame);
}

std::string FindContentRoot(const std::string& fallback) {
  if (const char* dir = std::getenv("LATTICE_CONTENT_ROOT")) return dir;
  std::error_code ignored;
  // Climbs from the working directory: from /work/build/bin, with /work/content/maps present, the
  // result is /work/content. If the current directory cannot be read, the path is empty and the
  // fallback is returned.
  for (std::filesystem::path at = std::filesystem::current_path(ignored); !at.empty();
       at = at.parent_path()) {
    if (std::filesystem::exists(at / "content" / "maps", ignored)) return (at / "content").string();
    // The root is its own parent, so without this the climb would not end.
    if (at == at.parent_path()) break;
  }
  return fallback;
}

}  // namespace client
