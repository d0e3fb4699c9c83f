// PlayerPrefsBool belongs to the client framework (the audio switches use it too); the game's code
// names it from here.
#pragma once

#include "framework/data/player_prefs_bool.h"

namespace client {

using Foundry::Proto::PlayerPrefsBool;

}  // namespace client
