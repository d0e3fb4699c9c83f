// The shipped copy of the game data: its requirements, as `game-data check` applies them, and its
// layout on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/data/proto_data.h"

namespace Foundry::Proto {

inline constexpr size_t FINISHING_POSITIONS = 20;

// One line per problem; empty when the data meets every requirement. Map rewards are checked against
// `mapScenes` and character rewards against `characterIds` when those are known.
std::vector<std::string> CheckProtoData(const ProtoData& data,
                                        const std::optional<std::set<std::string>>& mapScenes,
                                        const std::optional<std::set<std::string>>& characterIds);

// The shipped copy's text: indented JSON with lists of numbers on one line, as content/ProtoData.json
// is kept, so that a fetched copy can replace it and show a readable difference.
std::string FormatShippedCopy(const ProtoData& data);

// The scene names of the map scene files (*.json) in a folder: each file's "SceneName" (else "Scene",
// else "Name"), or its file name without the extension. None when the folder holds no scene file.
std::optional<std::set<std::string>> MapScenesIn(const std::filesystem::path& folder);

}  // namespace Foundry::Proto
