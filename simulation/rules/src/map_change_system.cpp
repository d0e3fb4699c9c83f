/*
 * Moves the match from a finished map to the next one and resets the characters for it. While
 * IsMapFinished is set, a timer runs up to RoundEndDelay, then ChangeMap picks the map;
 * OnMapChanged later restarts the start delay and clears the flag.
 */
#include "simulation/rules/map_change_system.h"

#include "simulation/rules/game_start_system.h"
#include "simulation/rules/rule_support.h"

namespace game {

void MapChangeSystem::Update(lattice::SimFrame& frame) {
  Globals& globals = GlobalsOf(frame);
  if (!globals.IsMapFinished) return;
  globals.MapFinishTimer = globals.MapFinishTimer + frame.DeltaTime();
  if (globals.MapFinishTimer >= frame.RuntimeConfig<RuntimeConfig>().RoundEndDelay) ChangeMap(frame);
}

void MapChangeSystem::ChangeMap(lattice::SimFrame& frame) {
  Globals& globals = GlobalsOf(frame);
  const auto& config = frame.RuntimeConfig<RuntimeConfig>();
  AssetRef next;
  const char* field = "";
  // MapsFinished still has its old value here, so 0 selects Map2, the second map.
  switch (globals.MapsFinished) {
    case 0:
      next = config.Map2, field = "Map2";
      break;
    case 1:
      next = config.Map3, field = "Map3";
      break;
    case 2:
      next = config.Map4, field = "Map4";
      break;
    default:
      frame.RaiseEvent(EventMatchFinished{});
      return;
  }
  if (frame.FindAsset<lattice::MapAsset>(next) == nullptr) {
    lattice::SimFrame::Fail(std::string("RuntimeConfig.") + field +
                            " names no map of the content, but MapsToPlay is " +
                            std::to_string(config.MapsToPlay));
  }
  // Raised only after the asset check and before SetMap, because GetCounter reads it to add
  // QualifiedShowingTime to the next start delay.
  globals.MapsFinished = static_cast<uint8_t>(globals.MapsFinished + 1);
  frame.SetMap(next);
}

void MapChangeSystem::OnMapChanged(lattice::SimFrame& frame, AssetRef /*previousMap*/) {
  GameStartSystem::GameRestart(frame);
  const LevelConfig* level = CurrentLevel(frame);
  // Human characters carry a Bot with IsActive false, so this loop resets them too; only active
  // bots get the signal.
  auto filter = frame.MakeFilter<Bot, lattice::Transform2D, Agent>(false);
  lattice::EntityHandle entity;
  Bot* bot;
  lattice::Transform2D* transform;
  Agent* agent;
  while (filter.Next(entity, bot, transform, agent)) {
    agent->SetIsFinished(false);
    agent->SetIsRespawning(false);
    agent->SetIsBeingKilled(false);
    // The eliminated flag outlasts the map change: such a character is parked and not alive, so it
    // does not return to the start.
    if (agent->IsEliminated()) {
      transform->Position = PARKING_POSITION;
      agent->SetIsAlive(false);
      continue;
    }
    agent->SetIsAlive(true);
    transform->Position = StartPosition(level, agent->SpawnNumber);
    if (bot->IsActive) frame.Signal(&ISignalOnBotMapStarted::OnBotMapStarted, entity);
  }
  GlobalsOf(frame).IsMapFinished = false;
  frame.RaiseEvent(EventMapChanged{});
}

}  // namespace game
