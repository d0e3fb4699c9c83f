// map-baker: bakes map scenes into their layout records and checks them, as the content loader does.
//   map-baker [--content DIR] [--json] [SCENE.json ...]
// Without scene files it bakes every map of the content. Prints one line per map (its baked layout as
// JSON with --json); problems go to standard error, one line each. Exit 0 when every map is sound, 1
// when one is broken, 2 on bad arguments (a missing scene file among them).
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/cli/cli.h"
#include "tools/content/content_loader.h"
#include "tools/content/map_baker.h"

namespace {

// A JSON string of any bytes (a file name need not be UTF-8).
std::string JsonText(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Summary(const std::string& path, const std::string& scene, const game::LevelConfig& level,
                    bool json) {
  if (json)
    return "{\"map\": " + JsonText(path) + ", \"scene\": " + JsonText(scene) +
           ", \"layout\": " + content::DescribeLevel(level) + "}";
  std::string rounds;
  for (bool eligible :
       {level.Round1Eligible, level.Round2Eligible, level.Round3Eligible, level.Round4Eligible}) {
    rounds += eligible ? '1' : '0';
  }
  std::string line = path + ": " + scene + ", " +
                     (level.MapType == game::MapType::Race ? "Race" : "Elimination") + ", " +
                     std::to_string(level.InitialSpawns.size()) + " start positions, " +
                     std::to_string(level.SpawnPoints.size()) + " checkpoints, rounds " + rounds;
  if (level.IsTutorial) line += ", tutorial";
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Bakes map scenes into their layout records and checks that they can be played."};
  std::string root = LATTICE_CONTENT_DIR;
  bool json = false;
  std::vector<std::string> scenes;
  app.add_option("--content", root, "the content folder")->capture_default_str();
  app.add_flag("--json", json, "print each baked layout as JSON");
  app.add_option("scenes", scenes, "map scene files (default: every map of the content)");
  if (const auto exit = lattice::cli::Parse("map-baker", app, argc, argv)) return *exit;
  std::error_code error;
  if (!std::filesystem::is_directory(root, error))
    return lattice::cli::UsageError("map-baker", root + " is not a content folder");
  for (const std::string& scene : scenes) {
    if (!std::filesystem::is_regular_file(scene, error))
      return lattice::cli::UsageError("map-baker", scene + ": no such file");
  }

  bool broken = false;
  if (scenes.empty()) {
    const content::LoadedContent loaded = content::LoadContent(root);
    for (const std::string& line : loaded.Errors)
      std::cerr << line << "\n";
    broken = !loaded.Ok();
    for (const content::MapSummary& map : loaded.Maps) {
      const auto* level = loaded.Assets->FindByPath<game::LevelConfig>(content::LevelPathOf(map.Path));
      if (level != nullptr) std::cout << Summary(map.Path, map.SceneName, *level, json) << "\n";
    }
  } else {
    for (const std::string& scene : scenes) {
      const content::BakedMapFile baked = content::BakeMapFile(root, scene);
      for (const std::string& line : baked.Errors)
        std::cerr << line << "\n";
      if (baked.Level == nullptr) {
        broken = true;
        continue;
      }
      std::cout << Summary(baked.Path, baked.SceneName, *baked.Level, json) << "\n";
    }
  }
  return broken ? 1 : 0;
}
