// The map baker: turns a map scene file into the map asset, its level layout record and its static
// colliders, applying the baking rules, then checks that the map can be played.
//
// A scene file:
//   {"scene": "RaceMeadow",
//    "level": {"MapType": "Race", "DisplayName": "Meadow Dash", "BotHfsmRoot": "bots/Idle", ...},
//    "objects": [{"name": "Start 1", "tag": "InitialSpawnPoint", "position": [0, 1]}, ...],
//    "colliders": [{"name": "Ground", "Shape": {"Box": [60, 1]}, "Position": [55, -1], "Layer": 0}, ...],
//    "entities": [{"name": "Spikes", "components": {"Transform2D": {...}, "Damaging": {}}}, ...]}
// Baking: the "InitialSpawnPoint" objects replace InitialSpawns in file order, the "SpawnPoint" objects
// replace SpawnPoints sorted by X, the first "FinishLine" gives FinishLinePosition, and on an
// elimination map the "EliminationLeftBound"/"EliminationRightBound" objects give the bounds' X. A tag
// without objects keeps what "level" says.
#pragma once

#include <memory>
#include <string>

#include "engine/ecs/map_asset.h"
#include "engine/physics/frame/physics_frame.h"
#include "simulation/model/configs.h"
#include "tools/content/content_reader.h"

namespace content {

inline constexpr int REGULAR_MATCH_SLOTS = 20;
inline constexpr int64_t PLAYABLE_AREA = 4096;  // |x| and |y| of everything a map places, units

struct BakedMap {
  std::unique_ptr<lattice::MapAsset> Map;  // null when the scene is broken
  std::unique_ptr<game::LevelConfig> Level;
  std::unique_ptr<lattice::StaticColliderSet> Statics;  // null when the scene has no colliders
};

// Asset paths of a map's parts.
std::string LevelPathOf(const std::string& mapPath);
std::string StaticsPathOf(const std::string& mapPath);

// Bakes and checks one scene; reports every problem through `place` and returns an empty map if any.
BakedMap BakeMap(const Place& place, const std::string& mapPath, const JsonValue& scene);

// Text form of a baked layout record, for the baker's output.
std::string DescribeLevel(const game::LevelConfig& level);

}  // namespace content
