/*
 * Loads the authored settings text, checks it and expands it into the catalogue the client reads.
 * FromJson reads the text into the private file records, validates them, derives every sprite name
 * from a character's id and frame counts, and lets ReadRuntimeConfigTemplate fill the match
 * template. One shared holder keeps the current settings: Instance fills it on demand, while Reset
 * and SetInstance empty or replace it. The lookups at the end work on the finished object, and the
 * map lookups also need an asset database.
 */
#include "client/meta/game_settings.h"

#include <set>

#include "client/meta/runtime_config_template.h"
#include "engine/ecs/map_asset.h"
#include "framework/data/json_serialization.h"

namespace client {

namespace {

// The character art lives below this folder of the art, one folder per catalogue id (tools/art-gen).
constexpr const char* CHARACTER_ART = "characters/";

// A catalogue entry as authored: the art is generated, so frames are counted, not listed. The defaults
// are the frames tools/art-gen draws (idle with a blink, a four-step run, one jump, one fall).
struct CharacterEntry {
  std::string Id;
  std::string DisplayName;
  std::string BodyColor = "#FFFFFF";
  // The counts become sprite names in Frames; an entry that omits one keeps the default given
  // here.
  int32_t RunningFrames = 4;
  int32_t IdleFrames = 2;
  int32_t FallFrames = 1;
  int32_t JumpFrames = 1;
  static constexpr auto Fields() {
    using Foundry::Proto::Field;
    return std::tuple{Field("Id", &CharacterEntry::Id),
                      Field("DisplayName", &CharacterEntry::DisplayName),
                      Field("BodyColor", &CharacterEntry::BodyColor),
                      Field("RunningFrames", &CharacterEntry::RunningFrames),
                      Field("IdleFrames", &CharacterEntry::IdleFrames),
                      Field("FallFrames", &CharacterEntry::FallFrames),
                      Field("JumpFrames", &CharacterEntry::JumpFrames)};
  }
};

// The top level of the settings text, apart from Config, which FromJson takes from the parsed JSON
// because its keys have a reader of their own.
struct SettingsFile {
  std::string firstRunMap1, firstRunMap2, firstRunMap3, firstRunMap4;
  std::vector<CharacterEntry> PlayerAnimationSettings;
  static constexpr auto Fields() {
    using Foundry::Proto::Field;
    return std::tuple{Field("firstRunMap1", &SettingsFile::firstRunMap1),
                      Field("firstRunMap2", &SettingsFile::firstRunMap2),
                      Field("firstRunMap3", &SettingsFile::firstRunMap3),
                      Field("firstRunMap4", &SettingsFile::firstRunMap4),
                      Field("PlayerAnimationSettings", &SettingsFile::PlayerAnimationSettings)};
  }
};

// Numbers the frames from 0: the id RedBlob with Idle and a count of 2 gives
// characters/RedBlob/Idle/0 and characters/RedBlob/Idle/1. A count of zero or less gives an empty
// list, which FromJson rules out beforehand.
std::vector<SpriteRef> Frames(const std::string& id, const char* animation, int32_t count) {
  std::vector<SpriteRef> frames;
  for (int32_t k = 0; k < count; ++k)
    frames.push_back({CHARACTER_ART + id + "/" + animation + "/" + std::to_string(k)});
  return frames;
}

// A static inside a function is created at the first call, so the holder exists however early
// another file's start-up code asks for it.
std::unique_ptr<GameSettings>& Current() {
  static std::unique_ptr<GameSettings> current;
  return current;
}

}  // namespace

const GameSettings& GameSettings::Instance() {
  if (!Current()) {
    std::optional<std::string> text = Foundry::Proto::JsonSerialization::LoadResourceText(RESOURCE_NAME);
    if (!text)
      throw GameSettingsError("No game settings: the resource " + std::string(RESOURCE_NAME) + " is missing");
    // FromJson throws before the assignment when the text is bad, so the holder stays empty and
    // the next call tries again.
    Current() = FromJson(*text);
  }
  return *Current();
}

// Destroys the current settings, so references and pointers obtained through Instance must not be
// used afterwards.
void GameSettings::Reset() {
  Current().reset();
}

// The previous settings are destroyed here too. Passing null acts like Reset: the next Instance
// call loads the resource.
void GameSettings::SetInstance(std::unique_ptr<GameSettings> settings) {
  Current() = std::move(settings);
}

std::unique_ptr<GameSettings> GameSettings::FromJson(std::string_view text) {
  SettingsFile file;
  nlohmann::json config;
  try {
    std::optional<SettingsFile> read =
        Foundry::Proto::JsonSerialization::DeserializeObject<SettingsFile>(text);
    if (!read) throw GameSettingsError("Game settings: the text is null");
    file = std::move(*read);
    // A text without Config yields an empty object, which leaves the template at the record's own
    // defaults.
    config = nlohmann::json::parse(text).value("Config", nlohmann::json::object());
  } catch (const Foundry::Proto::JsonError& error) {
    throw GameSettingsError(std::string("Game settings: ") + error.what());
  }

  auto settings = std::make_unique<GameSettings>();
  settings->firstRunMap1 = file.firstRunMap1;
  settings->firstRunMap2 = file.firstRunMap2;
  settings->firstRunMap3 = file.firstRunMap3;
  settings->firstRunMap4 = file.firstRunMap4;
  // Only the presence of the names is checked, as no asset database is at hand; FirstRunMapIds
  // finds out whether the maps exist.
  for (const std::string& map : settings->FirstRunMaps()) {
    if (map.empty()) throw GameSettingsError("Game settings: the four first-run maps must all be named");
  }
  if (file.PlayerAnimationSettings.empty())
    throw GameSettingsError("Game settings: the character catalogue is empty");
  std::set<std::string> ids;
  for (const CharacterEntry& entry : file.PlayerAnimationSettings) {
    if (entry.Id.empty()) throw GameSettingsError("Game settings: a character has no Id");
    // The insert reports false for an id already in the set. Ids must be distinct because
    // FindCharacter stops at the first match and would hide a second entry.
    if (!ids.insert(entry.Id).second)
      throw GameSettingsError("Game settings: the character " + entry.Id + " is listed twice");
    // GetIdleImage reads the first Idle frame, so an animation without frames is refused while the
    // character can still be named in the message.
    if (entry.IdleFrames < 1 || entry.RunningFrames < 1 || entry.FallFrames < 1 || entry.JumpFrames < 1) {
      throw GameSettingsError("Game settings: the character " + entry.Id +
                              " needs at least one frame per animation");
    }
    client::PlayerAnimationSettings character;
    character.Id = entry.Id;
    character.DisplayName = entry.DisplayName;
    character.BodyColor = entry.BodyColor;
    character.Running = Frames(entry.Id, "Running", entry.RunningFrames);
    character.Idle = Frames(entry.Id, "Idle", entry.IdleFrames);
    character.Fall = Frames(entry.Id, "Fall", entry.FallFrames);
    character.Jump = Frames(entry.Id, "Jump", entry.JumpFrames);
    // The death parts are single pictures, so their names carry no frame number, as in
    // characters/RedBlob/DeadBody.
    character.DeadBody = {CHARACTER_ART + entry.Id + "/DeadBody"};
    character.DeadLeftLeg = {CHARACTER_ART + entry.Id + "/DeadLeftLeg"};
    character.DeadRightLeg = {CHARACTER_ART + entry.Id + "/DeadRightLeg"};
    character.DeadLeftArm = {CHARACTER_ART + entry.Id + "/DeadLeftArm"};
    character.DeadRightArm = {CHARACTER_ART + entry.Id + "/DeadRightArm"};
    settings->PlayerAnimationSettings.push_back(std::move(character));
  }
  ReadRuntimeConfigTemplate(config, settings->Config);
  return settings;
}

// The result points into the catalogue and lasts only as long as these settings and their vector
// stay unchanged. An unknown id gives null, which the two getters below turn into an exception.
const client::PlayerAnimationSettings* GameSettings::FindCharacter(std::string_view id) const {
  for (const auto& character : PlayerAnimationSettings) {
    if (character.Id == id) return &character;
  }
  return nullptr;
}

const SpriteRef& GameSettings::GetIdleImage(std::string_view id) const {
  const client::PlayerAnimationSettings* character = FindCharacter(id);
  if (character == nullptr) throw std::out_of_range("No character with the id " + std::string(id));
  // Settings put in place through SetInstance may not have passed FromJson's checks; at() then
  // throws out_of_range for an empty Idle list.
  return character->Idle.at(0);
}

std::string GameSettings::GetName(std::string_view id) const {
  const client::PlayerAnimationSettings* character = FindCharacter(id);
  if (character == nullptr) throw std::out_of_range("No character with the id " + std::string(id));
  return character->DisplayName.empty() ? character->Id : character->DisplayName;
}

// Encoding and decoding gives the caller a separate object, so changing it for one match leaves
// the template alone. A null result is reported with the error text that both steps share.
std::unique_ptr<game::RuntimeConfig> GameSettings::GetRuntimeConfig() const {
  std::string error;
  const std::vector<uint8_t> bytes = game::RuntimeConfig::ToByteArray(Config, &error);
  std::unique_ptr<game::RuntimeConfig> copy = game::RuntimeConfig::FromByteArray(bytes, &error);
  if (!copy) throw GameSettingsError("The RuntimeConfig template does not encode: " + error);
  return copy;
}

// The ids keep the order of the four names, and the first scene without a map ends the lookup with
// an exception.
std::array<lattice::AssetRef, 4> GameSettings::FirstRunMapIds(const lattice::AssetDatabase& assets) const {
  std::array<lattice::AssetRef, 4> ids;
  const std::array<std::string, 4> scenes = FirstRunMaps();
  for (size_t i = 0; i < scenes.size(); ++i) {
    ids[i] = FindMapByScene(assets, scenes[i]);
    if (ids[i].IsNull())
      throw GameSettingsError("Game settings: no map asset for the first-run map " + scenes[i]);
  }
  return ids;
}

// The comparison is exact, including case. When several maps share a scene name, the first in the
// database's order wins.
lattice::AssetRef FindMapByScene(const lattice::AssetDatabase& assets, std::string_view sceneName) {
  for (const lattice::MapAsset* map : assets.All<lattice::MapAsset>()) {
    if (map->SceneName == sceneName) return {map->Id};
  }
  return {};
}

}  // namespace client
