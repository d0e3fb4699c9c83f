// The RuntimeConfig template as authored JSON. Keys are the record's field names; Fixed fields are
// exact decimal texts ("6", "0.5"); asset references are asset paths ("" for none); a missing key
// keeps the record's default, an unknown key is an error.
#pragma once

#include <nlohmann/json.hpp>

#include "simulation/model/runtime_config.h"

namespace client {

// Throws GameSettingsError (game_settings.h) naming the key.
void ReadRuntimeConfigTemplate(const nlohmann::json& object, game::RuntimeConfig& config);

}  // namespace client
