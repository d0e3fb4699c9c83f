// The match the play button starts on this machine, chosen from the profile: the tutorial (the tutorial
// map alone, no bots, its short timings), the first match (the game settings' first-run maps) or a
// regular match (a map per round drawn from the maps unlocked at the player's trophies, each eligible for
// its round, none twice). The quick match over the relay starts the same matches with a room around them.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "client/match/match_session.h"
#include "client/meta/map_helper.h"
#include "client/meta/player_model.h"
#include "simulation/model/runtime_config.h"

namespace client {

enum class MatchVariant { Tutorial, FirstMatch, Regular };

MatchVariant VariantOf(const PlayerModel& profile);
const char* VariantName(MatchVariant variant);

struct MatchPlan {
  MatchVariant Variant = MatchVariant::Regular;
  LocalMatchSetup Setup;         // maps by scene name, the local player's name and character
  game::RuntimeConfig Template;  // the game settings' template with the variant's values
};

// Up to four maps for rounds 1 to 4 from `unlocked`, each eligible for its round and none twice. A round
// with no eligible map left takes any unlocked map not drawn yet (logged); with none left the match is
// shorter. Scene names.
std::vector<std::string> DrawRoundMaps(const std::vector<MapEntry>& unlocked, std::mt19937& random);

struct MatchPlanInputs {
  const PlayerModel* Profile = nullptr;
  const lattice::AssetDatabase* Assets = nullptr;
  const Foundry::Proto::ProtoData* Data = nullptr;  // null: every map counts as unlocked
  std::vector<std::string> FirstRunMaps;            // scene names from the game settings
  game::RuntimeConfig Template;
  uint32_t Seed = 1;
};

MatchPlan PlanLocalMatch(const MatchPlanInputs& inputs);

}  // namespace client
