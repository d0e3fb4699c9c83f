// The manual lobby's rules, free of widgets: the preference keys and their defaults, the connect
// screen's option lists and what each option means, the room screen's map table and selectors, the
// player rows, and the maps a started room plays.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs/asset_database.h"
#include "engine/net/properties.h"

namespace client {

namespace LobbyPreference {
inline constexpr const char* LAST_USERNAME = "Lattice.Demo.UIConnect.LastUsername";
inline constexpr const char* LAST_SELECTED_REGION = "Lattice.Demo.UIConnect.LastSelectedRegion";
inline constexpr const char* LAST_SELECTED_SKIN = "Lattice.Demo.UIConnect.LastSelectedSkin";
inline constexpr const char* LAST_SELECTED_APP_VERSION = "Lattice.Demo.UIConnect.LastSelectedAppVersion";
inline constexpr const char* LAST_MAP_SELECTED = "Lattice.Demo.UIRoom.LastMapSelected";
inline constexpr const char* DEFAULT_USERNAME = "Your Name Here";
inline constexpr const char* DEFAULT_SKIN = "RedBlob";
inline constexpr int32_t DEFAULT_APP_VERSION = 0;
inline constexpr const char* DEFAULT_MAP = "0";
inline constexpr const char* BEST_REGION = "best";
}  // namespace LobbyPreference

// What the connect screen remembers, read through the current preference store.
struct LobbyChoices {
  std::string Username;
  std::string Region;  // a region token, "best", or empty for the settings' fixed region
  std::string Skin;
  int32_t AppVersionOption = 0;
  static LobbyChoices Load(std::string_view fixedRegion);
};

struct RegionInfo {
  std::string Name;   // shown
  std::string Token;  // the region code
};
struct RelayRegions {
  std::vector<RegionInfo> Regions;
};
struct RelayAppVersions {
  enum Type : int32_t { UsePrivateAppVersion = 0, UseRelayAppVersion = 1, Custom = 2 };
  std::vector<std::string> CustomVersions;
};

// A selector's options and its selection.
struct LobbyOptions {
  std::vector<std::string> Labels;
  int32_t Selected = 0;
};

// "Best Region", then one option per region (or the settings' fixed region alone without the list).
LobbyOptions RegionOptions(const RelayRegions* regions, std::string_view fixedRegion, std::string_view saved);
// The region token connected to for an option (empty: the best region) and the one saved for it.
std::string RegionTokenFor(int32_t option, const RelayRegions* regions, std::string_view fixedRegion);
std::string SavedRegionFor(int32_t option, const RelayRegions* regions, std::string_view fixedRegion);

LobbyOptions AppVersionOptions(std::string_view settingsVersion, const RelayAppVersions* versions,
                               int32_t saved);
// The settings' app version followed by the option's suffix.
std::string LobbyAppVersion(std::string_view settingsVersion, int32_t option, std::string_view privateVersion,
                            const RelayAppVersions* versions);

// Empty when the name may connect, else the dialog's message ("User name not set." for a blank name).
std::string CheckUsername(std::string_view name);

// One map of the room screen's table.
struct MapInfo {
  std::string Scene;
  lattice::AssetId Guid = 0;
};
// Every level map, sorted by scene name (ordinal), then races before eliminations.
std::vector<MapInfo> BuildMapTable(const lattice::AssetDatabase& assets);
// The starting options of the four map selectors (1, 2, 3 and 6), kept within the table.
std::array<int32_t, 4> MapSelectorDefaults(size_t tableSize);
// The option of a map id in the table; nothing for an id that names no map of it.
std::optional<int32_t> MapOption(const std::vector<MapInfo>& table, lattice::AssetId id);

inline constexpr int32_t LOBBY_ROOM_SIZE = 20;
inline constexpr int32_t LOBBY_MAX_MAPS = 4;
// The room-size options ("1" to "20") that cannot be chosen with this many players in the room.
std::vector<int32_t> DisabledRoomSizes(size_t playerCount);

// A player row's text: the local player's name in white, the master client marked.
std::string PlayerRowName(std::string_view nickname, bool isLocal, bool isMasterClient);
// A non-master row whose commit hash differs from the master's is tinted dark red.
bool RowHasForeignBuild(bool isMasterClient, const relay::PropertyMap& player,
                        const relay::PropertyMap* master);
inline constexpr uint8_t FOREIGN_BUILD_TINT[4] = {100, 0, 0, 255};

// The maps of a started room: "MAP-GUID" and the later maps as far as "MAP-AMOUNT" + 1 reaches. A later
// map the room does not name is drawn from the table, so every id names a real map. Nothing without
// "MAP-GUID".
struct RoomMaps {
  std::array<lattice::AssetId, 4> Maps{};
  int32_t Count = 1;
};
std::optional<RoomMaps> ReadRoomMaps(const relay::PropertyMap& properties, const std::vector<MapInfo>& table,
                                     std::mt19937& random);
// Whether the room's match already runs ("MAP-GUID" and "STARTED").
bool RoomMatchRuns(const relay::PropertyMap& properties);

// The first map of a new room: the configured map when it names a map, else the saved choice when it
// does, else the table's first. Zero for an empty table.
lattice::AssetId FirstMapOfNewRoom(const std::vector<MapInfo>& table, lattice::AssetId configured,
                                   std::string_view lastMapSelected);

// "Lattice Version: " + the version, or "Lattice Version: Unknown".
std::string FooterText(std::string_view version);

}  // namespace client
