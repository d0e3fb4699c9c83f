// MapHelper: the catalogue of playable maps. A map is every map asset whose user asset is a level
// configuration with a map type; they are listed in the order of their resource paths. Which of them a
// player may be sent to follows from the trophy count alone: a map named by a trophy-road entry that is
// not reached yet is held back, every other map is offered.
#pragma once

#include <vector>

#include "engine/ecs/asset_database.h"
#include "engine/ecs/map_asset.h"
#include "framework/data/proto_data.h"
#include "simulation/model/configs.h"

namespace client {

struct MapEntry {
  const lattice::MapAsset* Map = nullptr;
  const game::LevelConfig* Level = nullptr;
  lattice::AssetRef Ref() const { return {Map->Id}; }
};

class MapHelper {
 public:
  static std::vector<MapEntry> GetMaps(const lattice::AssetDatabase& assets);
  static std::vector<MapEntry> GetUnlockedMaps(const lattice::AssetDatabase& assets,
                                               const Foundry::Proto::ProtoData& data, int32_t trophies);
  // The first tutorial map in resource order; the null reference when there is none.
  static lattice::AssetRef GetTutorialMapId(const lattice::AssetDatabase& assets);
  // The first map of a scene; an empty entry when no map has that scene name.
  static MapEntry FindByScene(const lattice::AssetDatabase& assets, std::string_view sceneName);
};

}  // namespace client
