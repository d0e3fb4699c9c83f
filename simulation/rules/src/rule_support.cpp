/*
 * Finds the level config through the current map's asset and turns spawn numbers into start
 * positions.
 */
#include "simulation/rules/rule_support.h"

namespace game {

const LevelConfig* CurrentLevel(const lattice::SimFrame& frame) {
  const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
  return map != nullptr ? frame.FindAsset<LevelConfig>(map->UserAsset) : nullptr;
}

FixedVec2 StartPosition(const LevelConfig* level, int32_t spawnNumber) {
  if (level == nullptr || level->InitialSpawns.empty()) return {Fixed{}, Fixed::FromInt(spawnNumber)};
  const auto count = static_cast<int32_t>(level->InitialSpawns.size());
  // With 4 spawns, number 9 takes index 1 and stands 2 units higher, so characters sharing a spawn
  // are stacked.
  FixedVec2 position = level->InitialSpawns[static_cast<size_t>(spawnNumber % count)].Position;
  position.Y = position.Y + Fixed::FromInt(spawnNumber / count);
  return position;
}

}  // namespace game
