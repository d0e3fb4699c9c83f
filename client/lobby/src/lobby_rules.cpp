/*
 * Holds the lobby's decisions as functions over plain values, apart from the relay client. They
 * turn saved preferences and asset lists into dropdown options, turn chosen options back into
 * region tokens and version strings, and read room properties into the maps to play. Options are
 * list indexes, so the functions that build a list and those that interpret an option must keep
 * the same order.
 */
#include "client/lobby/lobby_rules.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "client/meta/map_helper.h"
#include "engine/app/preference_store.h"

namespace client {

namespace {

// Empty text counts as blank, since all_of is true for an empty range.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  });
}

// Id 0 stands for no map and is rejected before the table is searched.
bool NamesMap(const std::vector<MapInfo>& table, lattice::AssetId id) {
  return id != 0 && MapOption(table, id).has_value();
}

}  // namespace

LobbyChoices LobbyChoices::Load(std::string_view fixedRegion) {
  const lattice::PreferenceStore& store = lattice::PreferenceStore::Current();
  LobbyChoices choices;
  choices.Username = store.GetString(LobbyPreference::LAST_USERNAME, LobbyPreference::DEFAULT_USERNAME);
  // With no saved region the fixed region is the starting choice.
  choices.Region = store.GetString(LobbyPreference::LAST_SELECTED_REGION, fixedRegion);
  choices.Skin = store.GetString(LobbyPreference::LAST_SELECTED_SKIN, LobbyPreference::DEFAULT_SKIN);
  choices.AppVersionOption =
      store.GetInt(LobbyPreference::LAST_SELECTED_APP_VERSION, LobbyPreference::DEFAULT_APP_VERSION);
  return choices;
}

LobbyOptions RegionOptions(const RelayRegions* regions, std::string_view fixedRegion,
                           std::string_view saved) {
  LobbyOptions options;
  // Best Region takes option 0, so region i of the list becomes option i + 1; RegionTokenFor
  // subtracts that 1 again.
  options.Labels.push_back("Best Region");
  // An empty saved value counts as no choice and falls back to the fixed region.
  const std::string_view token = saved.empty() ? fixedRegion : saved;
  if (regions != nullptr) {
    for (const RegionInfo& region : regions->Regions) {
      options.Labels.push_back(region.Name);
      if (region.Token == token) options.Selected = static_cast<int32_t>(options.Labels.size()) - 1;
    }
  } else {
    options.Labels.emplace_back(fixedRegion);
    if (fixedRegion == token && !fixedRegion.empty()) options.Selected = 1;
  }
  return options;
}

// Option 0 or below gives an empty token, meaning the best region. An option past the end of the
// list gives the fixed region.
std::string RegionTokenFor(int32_t option, const RelayRegions* regions, std::string_view fixedRegion) {
  if (option <= 0) return "";
  if (regions == nullptr) return std::string(fixedRegion);
  if (static_cast<size_t>(option) <= regions->Regions.size())
    return regions->Regions[static_cast<size_t>(option - 1)].Token;
  return std::string(fixedRegion);
}

std::string SavedRegionFor(int32_t option, const RelayRegions* regions, std::string_view fixedRegion) {
  // The best region is saved under a value of its own, because RegionOptions would read an empty
  // one as the fixed region.
  return option <= 0 ? LobbyPreference::BEST_REGION : RegionTokenFor(option, regions, fixedRegion);
}

LobbyOptions AppVersionOptions(std::string_view settingsVersion, const RelayAppVersions* versions,
                               int32_t saved) {
  LobbyOptions options;
  options.Labels.push_back("Use Private AppVersion (recommended)");
  options.Labels.push_back("Use Relay AppVersion: '" + std::string(settingsVersion) + "'");
  if (versions != nullptr) {
    for (const std::string& custom : versions->CustomVersions)
      options.Labels.push_back(custom);
  }
  // A saved option can point past the end when the list of custom versions has become shorter;
  // option 0 is selected then.
  options.Selected = saved >= 0 && static_cast<size_t>(saved) < options.Labels.size() ? saved : 0;
  return options;
}

// Each variant extends the settings' version: "1.0" with private version "abc" gives "1.0 abc",
// while a custom version is appended without a space.
std::string LobbyAppVersion(std::string_view settingsVersion, int32_t option, std::string_view privateVersion,
                            const RelayAppVersions* versions) {
  std::string version(settingsVersion);
  if (option == RelayAppVersions::UseRelayAppVersion) return version;
  if (option <= RelayAppVersions::UsePrivateAppVersion) {
    if (!privateVersion.empty()) version += " " + std::string(privateVersion);
    return version;
  }
  const size_t custom = static_cast<size_t>(option - RelayAppVersions::Custom);
  if (versions != nullptr && custom < versions->CustomVersions.size())
    return version + versions->CustomVersions[custom];
  char suffix[32];
  // A custom option with no entry still gets a distinct version: index 3 gives " Custom 03".
  std::snprintf(suffix, sizeof suffix, " Custom %02zu", custom);
  return version + suffix;
}

std::string CheckUsername(std::string_view name) {
  return IsBlank(name) ? "User name not set." : "";
}

std::vector<MapInfo> BuildMapTable(const lattice::AssetDatabase& assets) {
  std::vector<MapEntry> maps = MapHelper::GetMaps(assets);
  std::sort(maps.begin(), maps.end(),
            [](const MapEntry& a, const MapEntry& b) { return a.Map->SceneName < b.Map->SceneName; });
  // The stable sort groups by map type and keeps the name order from the first sort within each
  // group.
  std::stable_sort(maps.begin(), maps.end(), [](const MapEntry& a, const MapEntry& b) {
    return static_cast<int32_t>(a.Level->MapType) < static_cast<int32_t>(b.Level->MapType);
  });
  std::vector<MapInfo> table;
  for (const MapEntry& entry : maps)
    table.push_back({entry.Map->SceneName, entry.Map->Id});
  return table;
}

// Clamped to the last map, so a table of three gives 1, 2, 2, 2. An empty table gives all zeros,
// and callers must check for that before indexing.
std::array<int32_t, 4> MapSelectorDefaults(size_t tableSize) {
  std::array<int32_t, 4> defaults = {1, 2, 3, 6};
  const int32_t last = std::max<int32_t>(0, static_cast<int32_t>(tableSize) - 1);
  for (int32_t& option : defaults)
    option = std::min(option, last);
  return defaults;
}

std::optional<int32_t> MapOption(const std::vector<MapInfo>& table, lattice::AssetId id) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].Guid == id) return static_cast<int32_t>(i);
  }
  return std::nullopt;
}

// Option n means n + 1 places, so with 3 players options 0 and 1 are disabled and option 2,
// exactly full, stays available.
std::vector<int32_t> DisabledRoomSizes(size_t playerCount) {
  std::vector<int32_t> disabled;
  for (int32_t option = 0; option + 1 < static_cast<int32_t>(playerCount) && option < LOBBY_ROOM_SIZE;
       ++option)
    disabled.push_back(option);
  return disabled;
}

std::string PlayerRowName(std::string_view nickname, bool isLocal, bool isMasterClient) {
  std::string name = isLocal ? "<color=white>" + std::string(nickname) + "</color>" : std::string(nickname);
  if (isMasterClient) name += " (Master Client)";
  return name;
}

bool RowHasForeignBuild(bool isMasterClient, const relay::PropertyMap& player,
                        const relay::PropertyMap* master) {
  // The master client's build is the reference, so its own row is never marked.
  if (isMasterClient || master == nullptr) return false;
  return relay::GetString(player, "CommitHash") != relay::GetString(*master, "CommitHash");
}

// Nothing is returned without the first map's id. Later maps that are missing are drawn at random
// from the table, or left at their default when the table is empty.
std::optional<RoomMaps> ReadRoomMaps(const relay::PropertyMap& properties, const std::vector<MapInfo>& table,
                                     std::mt19937& random) {
  static const std::string KEYS[4] = {"MAP-GUID", "MAP-GUID2", "MAP-GUID3", "MAP-GUID4"};
  const auto first = relay::GetInt64(properties, KEYS[0]);
  if (!first) return std::nullopt;
  RoomMaps maps;
  maps.Maps[0] = static_cast<lattice::AssetId>(*first);
  for (size_t i = 1; i < 4; ++i) {
    if (const auto id = relay::GetInt64(properties, KEYS[i])) {
      maps.Maps[i] = static_cast<lattice::AssetId>(*id);
    } else if (!table.empty()) {
      std::uniform_int_distribution<size_t> pick(0, table.size() - 1);
      maps.Maps[i] = table[pick(random)].Guid;
    }
  }
  const auto amount = relay::GetInt32(properties, "MAP-AMOUNT");
  // The property is an option index, so 1 means two maps; a missing one means a single map.
  maps.Count = amount ? std::clamp(*amount + 1, 1, LOBBY_MAX_MAPS) : 1;
  return maps;
}

bool RoomMatchRuns(const relay::PropertyMap& properties) {
  // Only the presence of the keys counts, not their values.
  return properties.count("MAP-GUID") != 0 && properties.count("STARTED") != 0;
}

// Prefers the configured map, then the last one selected, then the first in the table. The first
// two must be in the table, and an empty table gives 0.
lattice::AssetId FirstMapOfNewRoom(const std::vector<MapInfo>& table, lattice::AssetId configured,
                                   std::string_view lastMapSelected) {
  if (NamesMap(table, configured)) return configured;
  int64_t saved = 0;  // stored as the room property's signed 64-bit value
  const auto [end, problem] =
      std::from_chars(lastMapSelected.data(), lastMapSelected.data() + lastMapSelected.size(), saved);
  // The whole text has to be a number: "12x" parses as 12 but stops early and is rejected.
  if (problem == std::errc() && end == lastMapSelected.data() + lastMapSelected.size() &&
      NamesMap(table, static_cast<lattice::AssetId>(saved)))
    return static_cast<lattice::AssetId>(saved);
  return table.empty() ? 0 : table.front().Guid;
}

std::string FooterText(std::string_view version) {
  return "Lattice Version: " + (version.empty() ? std::string("Unknown") : std::string(version));
}

}  // namespace client
