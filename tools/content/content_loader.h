// The content loader: reads the authored data under content/ into the read-only asset database every
// peer shares. Asset paths are file paths under content/ without ".json" ("maps/RaceMeadow").
//
//   maps/        map scenes (map_baker.h); a map at P also yields P + "/layout" and P + "/statics"
//   prototypes/  entity prototypes: {"components": {"Transform2D": {...}, "Agent": {}, ...}}
//   configs/     configuration records: {"kind": "CustomKCCConfig", <fields>} (configs.h)
//   bots/        bot state machines: {"kind": "HFSMRoot", ...}
// Other folders (the game settings, the game data, the environments) belong to the client.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/ecs/asset_database.h"
#include "engine/ecs/map_asset.h"
#include "simulation/model/configs.h"
#include "simulation/model/runtime_config.h"

namespace content {

struct MapSummary {
  std::string Path;       // asset path
  std::string SceneName;  // how players and the game settings name the map
  std::string DisplayName;
  game::MapType Type = game::MapType::None;
  std::array<bool, 4> RoundEligible = {true, true, true, true};
  bool IsTutorial = false;
};

struct LoadedContent {
  std::shared_ptr<lattice::AssetDatabase> Assets;
  std::vector<MapSummary> Maps;     // in scene-name order
  std::vector<std::string> Errors;  // one line each: "<file>: <object>: <problem>"

  bool Ok() const { return Errors.empty(); }
  // A map by scene name or asset path, null when there is none.
  const MapSummary* FindMap(std::string_view name) const;
  // The maps of a match, by scene name or path: 1 to 4 maps of the content, none right after itself,
  // a tutorial map alone. Empty, and the problem in one line, when the names do not make a match.
  std::vector<const MapSummary*> MatchMaps(const std::vector<std::string>& names, std::string* problem) const;
};

// The folders of the content the loader reads.
inline constexpr const char* CONTENT_FOLDERS[] = {"maps", "prototypes", "configs", "bots"};

LoadedContent LoadContent(const std::filesystem::path& root);

// Bakes one map scene file against the content at `root` (its references must name the content's
// assets). The map's asset path is its path under root, or "maps/<file name>" for a file elsewhere.
struct BakedMapFile {
  std::string Path;
  std::unique_ptr<game::LevelConfig> Level;  // null when the map is broken
  std::string SceneName;
  std::vector<std::string> Errors;
};
BakedMapFile BakeMapFile(const std::filesystem::path& root, const std::filesystem::path& file);

// What a character prototype lacks of the components every character carries; empty when complete.
std::string MissingCharacterComponents(const lattice::EntityPrototype& prototype);

// Reads the match template of the game settings file ("Config": RuntimeConfig field names; Fixed values
// as numbers or decimal texts, asset references as paths, "" for none). Returns the problems.
std::vector<std::string> ReadMatchTemplate(const std::filesystem::path& settingsFile,
                                           game::RuntimeConfig& config);

}  // namespace content
