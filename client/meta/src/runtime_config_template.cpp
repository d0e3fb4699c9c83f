/*
 * Copies a JSON object of match settings into a RuntimeConfig, strictly by key. A table maps each
 * accepted key to a reader that checks the JSON type, converts the value and assigns one field.
 * Keys absent from the object leave their fields as the caller set them. Fields are assigned one
 * by one, so when a bad entry throws, those read before it keep their new values.
 */
#include "client/meta/runtime_config_template.h"

#include <functional>
#include <limits>
#include <map>
#include <string>

#include "client/meta/game_settings.h"
#include "engine/fixed/fixed_parse.h"

namespace client {

namespace {

// Declared as not returning, so the readers can use a value right after its check without a branch
// for the failed case. The message names the field, as in "Config.Map: expected an asset path".
[[noreturn]] void Fail(const std::string& key, const std::string& problem) {
  throw GameSettingsError("Game settings Config." + key + ": " + problem);
}

lattice::Fixed ReadFixed(const std::string& key, const nlohmann::json& value) {
  // A JSON number such as 0.5 is refused. The text goes straight to the fixed-point parser and
  // does not pass through a floating-point value.
  if (!value.is_string()) Fail(key, "expected a decimal text such as \"6\" or \"0.5\"");
  const lattice::FixedParseResult parsed = lattice::ParseFixed(value.get<std::string>());
  if (!parsed.Ok) Fail(key, parsed.Error);
  return parsed.Value;
}

lattice::AssetRef ReadAsset(const std::string& key, const nlohmann::json& value) {
  // Both null and an empty text give an empty reference, which clears the field, whereas leaving
  // the key out keeps what it held.
  if (value.is_null()) return {};
  if (!value.is_string()) Fail(key, "expected an asset path");
  const std::string path = value.get<std::string>();
  return path.empty() ? lattice::AssetRef{} : lattice::AssetRef::FromPath(path);
}

template <typename I>
I ReadInteger(const std::string& key, const nlohmann::json& value) {
  // A number written with a fraction is refused even when it is whole: 3 passes, 3.0 does not.
  if (!value.is_number_integer()) Fail(key, "expected a whole number");
  const auto raw = value.get<int64_t>();
  // The range is tested on the wide value, before the cast: 256 read into a uint8_t would
  // otherwise turn into 0.
  if (raw < std::numeric_limits<I>::min() || raw > std::numeric_limits<I>::max()) Fail(key, "out of range");
  return static_cast<I>(raw);
}

bool ReadBool(const std::string& key, const nlohmann::json& value) {
  if (!value.is_boolean()) Fail(key, "expected true or false");
  return value.get<bool>();
}

}  // namespace

void ReadRuntimeConfigTemplate(const nlohmann::json& object, game::RuntimeConfig& c) {
  if (!object.is_object()) throw GameSettingsError("Game settings Config: expected an object");
  using Reader = std::function<void(const std::string&, const nlohmann::json&)>;
  // The readers hold a reference to this call's config, so the table is built for each call and
  // must not be made static or outlive it.
  const std::map<std::string, Reader> readers = {
      {"Seed", [&](auto& k, auto& v) { c.Seed = ReadInteger<int32_t>(k, v); }},
      {"Map", [&](auto& k, auto& v) { c.Map = ReadAsset(k, v); }},
      {"SimulationConfig", [&](auto& k, auto& v) { c.SimulationConfig = ReadAsset(k, v); }},
      {"PlayerJoinTimeout", [&](auto& k, auto& v) { c.PlayerJoinTimeout = ReadFixed(k, v); }},
      {"QualifiedShowingTime", [&](auto& k, auto& v) { c.QualifiedShowingTime = ReadFixed(k, v); }},
      {"MapShowingTime", [&](auto& k, auto& v) { c.MapShowingTime = ReadFixed(k, v); }},
      {"CountDownTime", [&](auto& k, auto& v) { c.CountDownTime = ReadFixed(k, v); }},
      {"BotPrototype", [&](auto& k, auto& v) { c.BotPrototype = ReadAsset(k, v); }},
      {"Map2", [&](auto& k, auto& v) { c.Map2 = ReadAsset(k, v); }},
      {"Map3", [&](auto& k, auto& v) { c.Map3 = ReadAsset(k, v); }},
      {"Map4", [&](auto& k, auto& v) { c.Map4 = ReadAsset(k, v); }},
      {"MapsToPlay", [&](auto& k, auto& v) { c.MapsToPlay = ReadInteger<uint8_t>(k, v); }},
      {"RealPlayers", [&](auto& k, auto& v) { c.RealPlayers = ReadInteger<uint8_t>(k, v); }},
      {"PlayersOutRound1", [&](auto& k, auto& v) { c.PlayersOutRound1 = ReadInteger<uint8_t>(k, v); }},
      {"PlayersOutRound2", [&](auto& k, auto& v) { c.PlayersOutRound2 = ReadInteger<uint8_t>(k, v); }},
      {"PlayersOutRound3", [&](auto& k, auto& v) { c.PlayersOutRound3 = ReadInteger<uint8_t>(k, v); }},
      {"MatchTimeout", [&](auto& k, auto& v) { c.MatchTimeout = ReadInteger<int32_t>(k, v); }},
      {"IsTutorial", [&](auto& k, auto& v) { c.IsTutorial = ReadBool(k, v); }},
      {"RoundEndDelay", [&](auto& k, auto& v) { c.RoundEndDelay = ReadFixed(k, v); }},
  };
  for (const auto& [key, value] : object.items()) {
    const auto reader = readers.find(key);
    // An unknown key is an error, so a misspelled setting cannot silently leave its field
    // unchanged.
    if (reader == readers.end()) Fail(key, "not a field of RuntimeConfig");
    reader->second(key, value);
  }
}

}  // namespace client
