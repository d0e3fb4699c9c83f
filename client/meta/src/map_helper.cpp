/*
 * Picks the playable maps out of the asset database and answers questions about them: which are
 * open at a trophy count, which is the tutorial, which belongs to a scene. Every query starts from
 * GetMaps, so they share its filter and its path order. GetMaps builds and sorts its list anew on
 * each call.
 */
#include "client/meta/map_helper.h"

#include <algorithm>

namespace client {

std::vector<MapEntry> MapHelper::GetMaps(const lattice::AssetDatabase& assets) {
  std::vector<const lattice::MapAsset*> maps = assets.All<lattice::MapAsset>();
  // Sorting by path settles which map wins when several match one of the lookups below.
  std::sort(maps.begin(), maps.end(),
            [](const lattice::MapAsset* a, const lattice::MapAsset* b) { return a->Path < b->Path; });
  std::vector<MapEntry> result;
  for (const lattice::MapAsset* map : maps) {
    const auto* level = assets.Find<game::LevelConfig>(map->UserAsset);
    if (level != nullptr && level->MapType != game::MapType::None) result.push_back({map, level});
  }
  return result;
}

std::vector<MapEntry> MapHelper::GetUnlockedMaps(const lattice::AssetDatabase& assets,
                                                 const Foundry::Proto::ProtoData& data, int32_t trophies) {
  std::vector<MapEntry> result;
  for (const MapEntry& entry : GetMaps(assets)) {
    // A step locks its map only while the trophies are below the milestone: at exactly 100
    // trophies a step at 100 no longer does. A map that no step names is open from the start.
    const bool locked =
        std::any_of(data.TrophyRoadDatas.begin(), data.TrophyRoadDatas.end(),
                    [&](const Foundry::Proto::TrophyRoadData& step) {
                      return trophies < step.Milestone && step.MapRewardSceneId == entry.Map->SceneName;
                    });
    if (!locked) result.push_back(entry);
  }
  return result;
}

lattice::AssetRef MapHelper::GetTutorialMapId(const lattice::AssetDatabase& assets) {
  for (const MapEntry& entry : GetMaps(assets)) {
    if (entry.Level->IsTutorial) return entry.Ref();
  }
  return {};
}

MapEntry MapHelper::FindByScene(const lattice::AssetDatabase& assets, std::string_view sceneName) {
  for (const MapEntry& entry : GetMaps(assets)) {
    if (entry.Map->SceneName == sceneName) return entry;
  }
  return {};
}

}  // namespace client
