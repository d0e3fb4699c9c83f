/*
 * Loads a content folder into an asset database and a list of map summaries, bakes single map
 * files, and reads the match template from the game settings. Loading takes two passes: FindFiles
 * and IndexFiles first collect the files and enter their asset kinds in an AssetIndex, then
 * LoadContent builds the assets and can check references whatever the file order. Problems are
 * gathered as text lines and returned with the result, so a bad file does not stop the others.
 * BakeMapFile uses the same first pass for its index but reports on its own file.
 */
#include "tools/content/content_loader.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/physics/frame/physics_frame.h"
#include "simulation/model/model.h"
#include "tools/content/components.h"
#include "tools/content/configs.h"
#include "tools/content/map_baker.h"

namespace content {
namespace {

namespace fs = std::filesystem;

// Carries a file from one pass to the next: FindFiles fills everything except Kind, IndexFiles
// sets Kind, and LoadContent builds the asset from Json.
struct SourceFile {
  std::string File;  // "maps/RaceMeadow.json", for messages
  std::string Path;  // asset path
  std::string Folder;
  JsonValue Json;
  // Starts out as the result of parsing, but IndexFiles clears it again for a configuration with
  // an absent or unknown kind. LoadContent skips files where it is false.
  bool Parsed = false;
  std::string Kind;  // the asset kind it becomes
};

// Reads the bytes unchanged, without newline translation. An empty file counts as read and gives
// an empty text, since failure is judged by the input stream and not by the buffer.
bool ReadFile(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return !in.bad();
}

// Files that cannot be read or parsed are still returned, with Parsed false, so that the index
// knows about them.
std::vector<SourceFile> FindFiles(const fs::path& root, Issues& issues) {
  std::vector<SourceFile> files;
  for (const char* folder : CONTENT_FOLDERS) {
    const fs::path dir = root / folder;
    std::error_code error;
    // A content folder that does not exist is skipped without a message.
    if (!fs::is_directory(dir, error)) continue;
    std::vector<fs::path> paths;
    // The error_code overloads report a failed listing without throwing; the loop ends and the
    // error is recorded below, with the paths found so far still used.
    for (fs::recursive_directory_iterator it(dir, error), end; it != end && !error; it.increment(error)) {
      if (it->is_regular_file() && it->path().extension() == ".json") paths.push_back(it->path());
    }
    if (error) issues.Add(std::string(folder) + ": cannot list the folder: " + error.message());
    // Directory iteration has no specified order. Sorting makes messages, and the choice between
    // maps with the same scene name, repeatable.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
      SourceFile file;
      file.File = fs::relative(path, root).generic_string();
      // Cuts off the five characters of ".json", which the filter above guarantees:
      // "maps/RaceMeadow.json" becomes "maps/RaceMeadow".
      file.Path = file.File.substr(0, file.File.size() - 5);
      file.Folder = folder;
      std::string text;
      if (!ReadFile(path, text)) {
        issues.Add(file.File + ": cannot be read");
      } else if (JsonParseResult parsed = ParseJson(text); !parsed.Ok) {
        issues.Add(file.File + ": " + parsed.Error);
      } else {
        file.Json = std::move(parsed.Value);
        file.Parsed = true;
      }
      files.push_back(std::move(file));
    }
  }
  return files;
}

// Names every file's asset kind, so that references can be checked in any order.
void IndexFiles(std::vector<SourceFile>& files, AssetIndex& index, Issues& issues) {
  // For maps and prototypes the folder decides the kind; other files have to state it under
  // "kind", and it must be one that ReadConfig can build.
  for (SourceFile& file : files) {
    if (file.Folder == "maps") {
      file.Kind = "MapAsset";
    } else if (file.Folder == "prototypes") {
      file.Kind = "EntityPrototype";
    } else if (file.Parsed) {
      const JsonValue* kind = file.Json.IsObject() ? file.Json.Find("kind") : nullptr;
      if (kind == nullptr || !kind->IsString()) {
        issues.Add(file.File +
                   ": kind: a configuration file names its kind (\"kind\": \"PlatformConfig\", ...)");
        file.Parsed = false;
      } else if (!IsConfigKind(kind->Text)) {
        std::string kinds;
        for (const std::string& k : ConfigKinds())
          kinds += (kinds.empty() ? "" : ", ") + k;
        issues.Add(file.File + ": kind: unknown kind '" + kind->Text + "' (the kinds are: " + kinds + ")");
        file.Parsed = false;
      } else {
        file.Kind = kind->Text;
      }
    }
    // A file with problems is entered as BROKEN and not left out, so the index can tell a
    // reference to it from a reference to a path that does not exist.
    index.Add(file.Path, file.Parsed ? file.Kind : AssetIndex::BROKEN);
    // One map file is baked into several assets, so the paths derived from it are indexed as well.
    if (file.Folder == "maps") {
      index.Add(LevelPathOf(file.Path), file.Parsed ? "LevelConfig" : AssetIndex::BROKEN);
      index.Add(StaticsPathOf(file.Path), file.Parsed ? "StaticColliderSet" : AssetIndex::BROKEN);
    }
  }
}

// Returns nullptr if anything in the file failed, so a prototype with only part of its components
// does not get into the database.
std::unique_ptr<lattice::EntityPrototype> ReadPrototype(const Place& place, const JsonValue& json) {
  if (!json.IsObject()) {
    place.Fail("", "a prototype is an object with its components");
    return nullptr;
  }
  auto prototype = std::make_unique<lattice::EntityPrototype>();
  bool ok = true;
  for (const auto& [key, value] : json.Members) {
    if (key != "components") ok = place.Fail(key, "not a key of a prototype (components)");
  }
  const JsonValue* components = json.Find("components");
  if (components == nullptr) return place.Fail("components", "missing"), nullptr;
  // ReadComponents stands first so that it runs, and reports its problems, even after an unknown
  // key has made ok false.
  ok = ReadComponents(place, *components, prototype->Components) && ok;
  return ok ? std::move(prototype) : nullptr;
}

// Hands the asset over to the database. A refusal comes back as text and is recorded under the
// source file, and loading goes on.
void AddAsset(lattice::AssetDatabase& assets, const std::string& file, const std::string& path,
              std::unique_ptr<lattice::Asset> asset, Issues& issues) {
  const std::string error = assets.Add(path, std::move(asset));
  if (!error.empty()) issues.Add(file + ": " + error);
}

}  // namespace

// Accepts the scene name or the asset path. The pointer refers to an element of Maps, so it is
// invalid once that vector grows, and refers to another map after a sort.
const MapSummary* LoadedContent::FindMap(std::string_view name) const {
  for (const MapSummary& map : Maps) {
    if (map.SceneName == name || map.Path == name) return &map;
  }
  return nullptr;
}

// Resolves the names in order and checks the rules for a match. A failure gives an empty list and
// writes the reason to problem, which must not be null; a success has at least one map and leaves
// problem alone.
std::vector<const MapSummary*> LoadedContent::MatchMaps(const std::vector<std::string>& names,
                                                        std::string* problem) const {
  auto fail = [&](std::string message) {
    *problem = std::move(message);
    return std::vector<const MapSummary*>{};
  };
  if (names.empty() || names.size() > 4) return fail("--maps names 1 to 4 maps");
  std::vector<const MapSummary*> maps;
  for (const std::string& name : names) {
    const MapSummary* map = FindMap(name);
    if (map == nullptr) return fail("no map '" + name + "' in the content (see lattice-match --list-maps)");
    // Compares map pointers, so a scene name followed by the path of the same map is caught too.
    // Only neighbours count: A, B, A is accepted and A, A is not.
    if (!maps.empty() && maps.back() == map)
      return fail("map '" + name + "' follows itself: consecutive maps must differ");
    maps.push_back(map);
  }
  // Runs after all names are resolved, because it needs the total number of maps.
  for (const MapSummary* map : maps) {
    if (map->IsTutorial && maps.size() > 1)
      return fail("the tutorial map '" + map->SceneName + "' is played alone");
  }
  return maps;
}

// The result may hold assets and errors side by side, so callers look at Errors before they rely
// on the content. Assets is set even when root is not a folder; it is empty then.
LoadedContent LoadContent(const fs::path& root) {
  LoadedContent loaded;
  loaded.Assets = std::make_shared<lattice::AssetDatabase>();
  Issues issues;
  std::error_code error;
  if (!fs::is_directory(root, error)) {
    loaded.Errors.push_back(root.string() + ": not a content folder");
    return loaded;
  }
  std::vector<SourceFile> files = FindFiles(root, issues);
  AssetIndex index;
  IndexFiles(files, index, issues);

  for (SourceFile& file : files) {
    if (!file.Parsed) continue;
    // The place points to issues and index, which are locals of this function and outlive the
    // loop.
    const Place place{file.File, "", &issues, &index};
    if (file.Folder == "maps") {
      BakedMap baked = BakeMap(place, file.Path, file.Json);
      // The lines below use baked.Level without a test, so they rely on it being set whenever Map
      // is.
      if (baked.Map == nullptr) continue;
      MapSummary summary;
      summary.Path = file.Path;
      summary.SceneName = baked.Map->SceneName;
      summary.DisplayName = baked.Level->DisplayName;
      summary.Type = baked.Level->MapType;
      summary.RoundEligible = {baked.Level->Round1Eligible, baked.Level->Round2Eligible,
                               baked.Level->Round3Eligible, baked.Level->Round4Eligible};
      summary.IsTutorial = baked.Level->IsTutorial;
      // The first map with a scene name keeps it and a later one is left out with all its assets.
      // The pointer is used before Maps grows.
      if (const MapSummary* twin = loaded.FindMap(summary.SceneName)) {
        issues.Add(file.File + ": scene: the scene name '" + summary.SceneName + "' is taken by " +
                   twin->Path);
        continue;
      }
      loaded.Maps.push_back(summary);
      // The summary has been filled by now; Level and Map are moved away here and cannot be read
      // afterwards.
      AddAsset(*loaded.Assets, file.File, LevelPathOf(file.Path), std::move(baked.Level), issues);
      if (baked.Statics != nullptr)
        AddAsset(*loaded.Assets, file.File, StaticsPathOf(file.Path), std::move(baked.Statics), issues);
      AddAsset(*loaded.Assets, file.File, file.Path, std::move(baked.Map), issues);
    } else if (file.Folder == "prototypes") {
      if (auto prototype = ReadPrototype(place, file.Json))
        AddAsset(*loaded.Assets, file.File, file.Path, std::move(prototype), issues);
    } else if (auto asset = ReadConfig(place, file.Kind, file.Json)) {
      AddAsset(*loaded.Assets, file.File, file.Path, std::move(asset), issues);
    }
  }
  // Maps were added in file order and are put in scene name order here, after the last FindMap
  // call of the load.
  std::sort(loaded.Maps.begin(), loaded.Maps.end(),
            [](const MapSummary& a, const MapSummary& b) { return a.SceneName < b.SceneName; });
  loaded.Errors = issues.Lines();
  return loaded;
}

// Bakes one map file, which may lie outside the content folder, against the index of the content
// in root. The file is read directly from the given path and not taken from the list, and its
// assets are not added to a database.
BakedMapFile BakeMapFile(const fs::path& root, const fs::path& file) {
  BakedMapFile result;
  Issues issues;
  std::vector<SourceFile> files = FindFiles(root, issues);
  issues = Issues();  // the rest of the content only lends its asset index
  AssetIndex index;
  IndexFiles(files, index, issues);
  // Drops what IndexFiles reported as well, so that the errors returned concern the requested map.
  issues = Issues();
  std::error_code error;
  // Both paths are made canonical before they are compared, so that links and ".." parts do not
  // hide that the file is inside root.
  const fs::path absolute = fs::weakly_canonical(file, error);
  const fs::path relative = fs::relative(absolute, fs::weakly_canonical(root, error), error);
  const std::string under = relative.generic_string();
  // A relative path that starts with ".." leads out of root.
  const bool inside = !error && !under.empty() && under.rfind("..", 0) != 0;
  const std::string name = inside ? under : file.filename().generic_string();
  // Inside root, "maps/Sky.json" gives the path "maps/Sky". A file Sky.json from elsewhere gets
  // the same path, as if it lay directly in the maps folder.
  result.Path = inside ? under.substr(0, under.size() - file.extension().string().size())
                       : "maps/" + file.stem().generic_string();
  std::string text;
  if (!ReadFile(file, text)) {
    result.Errors.push_back(file.string() + ": cannot be read");
    return result;
  }
  const JsonParseResult parsed = ParseJson(text);
  if (!parsed.Ok) {
    result.Errors.push_back(name + ": " + parsed.Error);
    return result;
  }
  BakedMap baked = BakeMap(Place{name, "", &issues, &index}, result.Path, parsed.Value);
  result.Errors = issues.Lines();
  if (baked.Map != nullptr) {
    result.SceneName = baked.Map->SceneName;
    result.Level = std::move(baked.Level);
  }
  return result;
}

// Returns the names of absent components, or an empty text if the prototype has them all. One with
// just Transform2D and Agent gives "Collider2D, Bot, PlayerLink, CustomKCC".
std::string MissingCharacterComponents(const lattice::EntityPrototype& prototype) {
  const std::pair<lattice::ComponentTypeIndex, const char*> required[] = {
      {lattice::TRANSFORM_2D_COMPONENT, "Transform2D"},
      {lattice::COLLIDER_2D_COMPONENT, "Collider2D"},
      {game::Kind::Agent, "Agent"},
      {game::Kind::Bot, "Bot"},
      {game::Kind::PlayerLink, "PlayerLink"},
      {game::Kind::CustomKCC, "CustomKCC"}};
  std::string missing;
  for (const auto& [type, name] : required) {
    // The capture is written as type = type because C++17 does not let a lambda capture a
    // structured binding by its name alone.
    const bool has = std::any_of(prototype.Components.begin(), prototype.Components.end(),
                                 [type = type](const lattice::ComponentData& c) { return c.Type == type; });
    if (!has) missing += (missing.empty() ? "" : ", ") + std::string(name);
  }
  return missing;
}

// Fills config from the "Config" object of the settings file and returns the problems found; an
// empty list means success.
std::vector<std::string> ReadMatchTemplate(const fs::path& settingsFile, game::RuntimeConfig& config) {
  Issues issues;
  const std::string file = settingsFile.filename().string();
  std::string text;
  if (!ReadFile(settingsFile, text)) return {settingsFile.string() + ": cannot be read"};
  const JsonParseResult parsed = ParseJson(text);
  if (!parsed.Ok) return {file + ": " + parsed.Error};
  const JsonValue* object = parsed.Value.IsObject() ? parsed.Value.Find("Config") : nullptr;
  if (object == nullptr)
    return {file + ": Config: the game settings hold the match template under \"Config\""};
  using C = game::RuntimeConfig;
  // References are paths here; the caller checks them against the content it runs.
  auto ref = [](const char* name, lattice::AssetRef C::*member) {
    // The name is captured as a pointer, so it has to be a string literal or live as long as the
    // field list.
    return [name, member](const Place& p, const JsonValue& v, C& c) {
      std::string path;
      // Null and an empty text both mean no asset and give a default AssetRef.
      if (!v.IsNull() && !ReadText(p, name, v, path)) return false;
      c.*member = path.empty() ? lattice::AssetRef{} : lattice::AssetRef::FromPath(path);
      return true;
    };
  };
  const auto fields = RecordFields<C>()
                          .Add("Seed", [](const Place& p, const JsonValue& v,
                                          C& c) { return ReadInteger(p, "Seed", v, c.Seed); })
                          .Add("Map", ref("Map", &C::Map))
                          .Add("SimulationConfig", ref("SimulationConfig", &C::SimulationConfig))
                          .Value("PlayerJoinTimeout", &C::PlayerJoinTimeout)
                          .Value("QualifiedShowingTime", &C::QualifiedShowingTime)
                          .Value("MapShowingTime", &C::MapShowingTime)
                          .Value("CountDownTime", &C::CountDownTime)
                          .Add("BotPrototype", ref("BotPrototype", &C::BotPrototype))
                          .Add("Map2", ref("Map2", &C::Map2))
                          .Add("Map3", ref("Map3", &C::Map3))
                          .Add("Map4", ref("Map4", &C::Map4))
                          .Value("MapsToPlay", &C::MapsToPlay)
                          .Value("RealPlayers", &C::RealPlayers)
                          .Value("PlayersOutRound1", &C::PlayersOutRound1)
                          .Value("PlayersOutRound2", &C::PlayersOutRound2)
                          .Value("PlayersOutRound3", &C::PlayersOutRound3)
                          .Value("MatchTimeout", &C::MatchTimeout)
                          .Value("IsTutorial", &C::IsTutorial)
                          .Value("RoundEndDelay", &C::RoundEndDelay);
  // The place has no index, so references are not looked up. The return value of Read is not
  // needed, as the outcome is taken from issues.
  fields.Read(Place{file, "Config", &issues, nullptr}, *object, config);
  return issues.Lines();
}

}  // namespace content
