/*
 * Creates a character when a player's data arrives and gives it a slot, a spawn number and a start
 * position. Data for a slot that already has its character changes nothing. PlayersJoined counts
 * these humans for the start delay, while SpawnedCount numbers the characters and feeds the
 * qualifying sums.
 */
#include "simulation/rules/spawner_system.h"

#include "simulation/rules/rule_support.h"

namespace game {

// The slot alone is not enough to find a human: a character with an active Bot is passed over even
// when its Id matches.
lattice::EntityHandle SpawnerSystem::HumanCharacterOf(lattice::SimFrame& frame, lattice::PlayerSlot player) {
  auto filter = frame.MakeFilter<PlayerLink, Agent, Bot>(false);
  lattice::EntityHandle entity;
  PlayerLink* link;
  Agent* agent;
  Bot* bot;
  while (filter.Next(entity, link, agent, bot)) {
    if (link->Id == player && !bot->IsActive) return entity;
  }
  return lattice::EntityHandle::Null();
}

void SpawnerSystem::OnPlayerDataSet(lattice::SimFrame& frame, lattice::PlayerSlot player) {
  if (!HumanCharacterOf(frame, player).IsNull()) {
    if (frame.IsVerified()) {
      frame.Sim().Log(lattice::LogLevel::Warning,
                      "player data delivered again for a slot that has its character");
    }
    return;
  }
  const auto* data = frame.GetPlayerData<RuntimePlayer>(player);
  const auto* prototype =
      data != nullptr ? frame.FindAsset<lattice::EntityPrototype>(data->EntityPrototype) : nullptr;
  // Covers both missing player data and a prototype reference that finds no asset.
  if (prototype == nullptr) {
    lattice::SimFrame::Fail("the RuntimePlayer of slot " + std::to_string(player.Index) +
                            " names no entity prototype of the content");
  }
  const lattice::EntityHandle entity = frame.Create(prototype->Components);
  Globals& globals = GlobalsOf(frame);
  globals.PlayersJoined = static_cast<uint8_t>(globals.PlayersJoined + 1);
  SpawnPlayer(frame, player, entity);
}

void SpawnerSystem::SpawnPlayer(lattice::SimFrame& frame, lattice::PlayerSlot player,
                                lattice::EntityHandle entity) {
  Globals& globals = GlobalsOf(frame);
  Agent& agent = frame.Get<Agent>(entity);
  agent.PlayerRef = player;
  agent.PlayerEntity = entity;
  agent.SetIsAlive(true);
  agent.SetIsFinished(false);
  // Takes the count before it is raised below, so the first character gets number 0 and the same
  // number fixes its start position.
  agent.SpawnNumber = globals.SpawnedCount;
  if (auto* link = frame.TryGet<PlayerLink>(entity)) link->Id = player;
  if (auto* transform = frame.TryGet<lattice::Transform2D>(entity)) {
    transform->Position = StartPosition(CurrentLevel(frame), globals.SpawnedCount);
  }
  globals.SpawnedCount = static_cast<uint8_t>(globals.SpawnedCount + 1);
  frame.RaiseEvent(EventPlayerDataSet{entity, player});
}

}  // namespace game
