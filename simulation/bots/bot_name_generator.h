// BotNameGenerator: the display names of bots, drawn from the match's random generator so that every
// peer names its bots alike.
#pragma once

#include <array>
#include <string_view>

#include "engine/ecs/sim_frame.h"

namespace game {

struct BotNameGenerator {
  static constexpr int NAME_COUNT = 670;

  // The fixed, ordered list of names (invented, neutral; identical on every peer).
  static const std::array<std::string_view, NAME_COUNT>& Names();
  // One draw in [0, 670) from the match's random generator; names may repeat within a match.
  static std::string_view GetRandomName(lattice::SimFrame& frame);
};

}  // namespace game
