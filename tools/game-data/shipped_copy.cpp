/*
 * Checks loaded game data against its requirements, lays it out as text, and collects the scene
 * names that map rewards may refer to. The functions share no state and can be called in any
 * order. The result of MapScenesIn has the form CheckProtoData takes, where an empty optional
 * means that the scenes are unknown and the lookup is skipped. FormatShippedCopy sends the data
 * through the serializer first, parses that text again and passes it to the recursive Write, so
 * the field names come from the serializer and only the layout is decided here.
 */
#include "tools/game-data/shipped_copy.h"

#include <algorithm>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/text/json_nesting.h"
#include "framework/data/json_serialization.h"

namespace Foundry::Proto {

// Collects all problems and does not stop at the first. Their order is stable for the same data:
// empty tables, reward rows in table order, repeated milestones in ascending order, then rewards
// in table order.
std::vector<std::string> CheckProtoData(const ProtoData& data,
                                        const std::optional<std::set<std::string>>& mapScenes,
                                        const std::optional<std::set<std::string>>& characterIds) {
  std::vector<std::string> problems;
  if (data.MatchRewardDatas.empty())
    problems.push_back("MatchRewardDatas is empty: there is no reward table");
  if (data.TrophyRoadDatas.empty()) problems.push_back("TrophyRoadDatas is empty: there is no trophy road");

  for (const MatchRewardData& row : data.MatchRewardDatas) {
    // Too few gains is the only fault looked for: a row with 19 is reported, rows with 20 or 25
    // pass.
    if (row.TrophyGainByPosition.size() < FINISHING_POSITIONS) {
      problems.push_back("the reward row with MaxTrophyCount " + std::to_string(row.MaxTrophyCount) +
                         " has " + std::to_string(row.TrophyGainByPosition.size()) + " gains; each of the " +
                         std::to_string(FINISHING_POSITIONS) + " finishing positions needs one");
    }
  }

  // Counting before reporting gives one line per repeated milestone, however often it occurs.
  // Milestones 100, 200, 100 give a single line saying that 100 appears 2 times.
  std::map<int32_t, int> uses;
  for (const TrophyRoadData& entry : data.TrophyRoadDatas)
    ++uses[entry.Milestone];
  for (const auto& [milestone, count] : uses) {
    if (count > 1) {
      problems.push_back("the milestone " + std::to_string(milestone) + " appears " + std::to_string(count) +
                         " times; milestones must be distinct");
    }
  }

  for (const TrophyRoadData& entry : data.TrophyRoadDatas) {
    const std::string milestone = "the milestone " + std::to_string(entry.Milestone);
    // RewardsCharacter() decides which id is looked at, so the map id of an entry that rewards a
    // character is ignored. An entry with neither reward is reported even when the scenes are
    // unknown, because that needs no lookup.
    if (entry.RewardsCharacter()) {
      if (characterIds && characterIds->count(entry.CharacterRewardId) == 0) {
        problems.push_back(milestone + " rewards the character \"" + entry.CharacterRewardId +
                           "\", which is not in the character catalogue");
      }
    } else if (entry.MapRewardSceneId.empty()) {
      problems.push_back(milestone + " rewards neither a character nor a map");
    } else if (mapScenes && mapScenes->count(entry.MapRewardSceneId) == 0) {
      problems.push_back(milestone + " rewards the map \"" + entry.MapRewardSceneId +
                         "\", which is not a map of the content");
    }
  }
  return problems;
}

namespace {

// Appends the value at the current position, with no indent before it and no line break after it;
// the caller has already written the indent or the key. At depth 0 the children are indented by 2
// spaces and the closing bracket by 0, at depth 1 by 4 and 2.
void Write(const nlohmann::ordered_json& json, int depth, std::string& out) {
  const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
  const std::string closing(static_cast<size_t>(depth) * 2, ' ');
  auto scalar = [](const nlohmann::ordered_json& value) { return !value.is_object() && !value.is_array(); };
  if (json.is_object() && !json.empty()) {
    out += "{\n";
    size_t index = 0;
    for (const auto& [key, value] : json.items()) {
      // Wrapping the key in a JSON value makes dump quote and escape it. With the replace handler,
      // invalid UTF-8 becomes the replacement character, where the default handler would throw.
      out +=
          indent +
          nlohmann::ordered_json(key).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
          ": ";
      Write(value, depth + 1, out);
      // The index is raised before the comparison, so the last of three members tests 3 < 3 and
      // gets no comma.
      out += ++index < json.size() ? ",\n" : "\n";
    }
    out += closing + "}";
  } else if (json.is_array() && !json.empty() && !std::all_of(json.begin(), json.end(), scalar)) {
    // One object or array among the elements is enough to put each element on a line of its own.
    out += "[\n";
    for (size_t i = 0; i < json.size(); ++i) {
      out += indent;
      Write(json[i], depth + 1, out);
      out += i + 1 < json.size() ? ",\n" : "\n";
    }
    out += closing + "]";
  } else if (json.is_array()) {
    // Lists of scalars end up here, as in `[1, 2, 3]`, and so does the empty list, which becomes
    // `[]`.
    out += "[";
    for (size_t i = 0; i < json.size(); ++i)
      out += (i > 0 ? ", " : "") +
             json[i].dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out += "]";
  } else {
    // Besides scalars this takes the empty object, which the first branch leaves out and dump
    // writes as `{}`.
    out += json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
}

}  // namespace

std::string FormatShippedCopy(const ProtoData& data) {
  std::string out;
  // ordered_json keeps the members in the order the serializer wrote them. Plain nlohmann::json
  // would sort them by key and change the layout of the whole text.
  Write(nlohmann::ordered_json::parse(JsonSerialization::SerializeObject(data)), 0, out);
  return out + "\n";
}

std::optional<std::set<std::string>> MapScenesIn(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  std::set<std::string> scenes;
  for (const auto& file : std::filesystem::directory_iterator(folder, error)) {
    if (file.path().extension() != ".json") continue;
    std::string scene = file.path().stem().string();
    std::ifstream in(file.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Text that CheckJsonDepth objects to is never parsed and counts as null, and with exceptions
    // turned off a syntax error gives a discarded value. Neither is an object, so such a file
    // still counts, under its file name.
    const nlohmann::json json =
        lattice::CheckJsonDepth(text) ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
    if (json.is_object()) {
      // The first key that holds a string wins, and a key of another type is passed over:
      // `{"SceneName": 5, "Name": "Arena"}` gives Arena.
      for (const char* key : {"SceneName", "Scene", "Name"}) {
        if (json.contains(key) && json[key].is_string()) {
          scene = json[key].get<std::string>();
          break;
        }
      }
    }
    scenes.insert(scene);
  }
  if (scenes.empty()) return std::nullopt;
  return scenes;
}

}  // namespace Foundry::Proto
