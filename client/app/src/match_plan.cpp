/*
 * Plans one local match from a player profile, the game's assets and a seed. The profile picks one
 * of three variants, and the variant decides where the maps come from: the tutorial map, a list
 * handed in by the caller, or a random draw from the unlocked maps. The draw uses a generator
 * seeded from the inputs and no other source of chance.
 */
#include "client/app/match_plan.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace client {

namespace {

// Rounds count from zero, so index 0 reads the Round1 flag; index 3 and anything above it share
// the Round4 flag.
bool EligibleFor(const game::LevelConfig& level, size_t round) {
  switch (round) {
    case 0:
      return level.Round1Eligible;
    case 1:
      return level.Round2Eligible;
    case 2:
      return level.Round3Eligible;
    default:
      return level.Round4Eligible;
  }
}

}  // namespace

// An unfinished tutorial wins, even when FirstMatchPlayed is already set.
MatchVariant VariantOf(const PlayerModel& profile) {
  if (!profile.TutorialDone) return MatchVariant::Tutorial;
  return profile.FirstMatchPlayed ? MatchVariant::Regular : MatchVariant::FirstMatch;
}

const char* VariantName(MatchVariant variant) {
  switch (variant) {
    case MatchVariant::Tutorial:
      return "tutorial";
    case MatchVariant::FirstMatch:
      return "first match";
    default:
      return "regular match";
  }
}

// Picks at most four different maps, one per round, and returns their scene names in playing
// order. The drawn pointers refer into `unlocked`, so that vector must not change before the names
// are copied out.
std::vector<std::string> DrawRoundMaps(const std::vector<MapEntry>& unlocked, std::mt19937& random) {
  std::vector<const MapEntry*> drawn;
  // Compares by map Id, so two entries for the same map cannot both be drawn.
  const auto taken = [&](const MapEntry& entry) {
    return std::any_of(drawn.begin(), drawn.end(),
                       [&](const MapEntry* d) { return d->Map->Id == entry.Map->Id; });
  };
  for (size_t round = 0; round < 4; ++round) {
    std::vector<const MapEntry*> candidates;
    for (const MapEntry& entry : unlocked)
      if (!entry.Level->IsTutorial && EligibleFor(*entry.Level, round) && !taken(entry))
        candidates.push_back(&entry);
    // The fallback drops the round's eligibility flag but still keeps out tutorials and maps
    // already drawn. With three usable maps, the fourth round finds nothing and the match has
    // three rounds.
    if (candidates.empty()) {
      for (const MapEntry& entry : unlocked)
        if (!entry.Level->IsTutorial && !taken(entry)) candidates.push_back(&entry);
      if (candidates.empty()) {
        spdlog::warn("match: no map left for round {}: the match has {} map(s)", round + 1, drawn.size());
        break;
      }
      spdlog::warn("match: no unlocked map is eligible for round {}: playing another unlocked map",
                   round + 1);
    }
    // Both bounds are inclusive, hence size - 1; the list cannot be empty here, so the subtraction
    // does not wrap.
    std::uniform_int_distribution<size_t> pick(0, candidates.size() - 1);
    drawn.push_back(candidates[pick(random)]);
  }
  std::vector<std::string> scenes;
  for (const MapEntry* entry : drawn)
    scenes.push_back(entry->Map->SceneName);
  return scenes;
}

MatchPlan PlanLocalMatch(const MatchPlanInputs& inputs) {
  const PlayerModel& profile = *inputs.Profile;
  MatchPlan plan;
  plan.Variant = VariantOf(profile);
  plan.Template = inputs.Template;
  LocalMatchSetup& setup = plan.Setup;
  setup.Seed = static_cast<int32_t>(inputs.Seed);
  setup.NickName = profile.PlayerName.value_or("");
  // A missing name and an empty one both end up as "You".
  if (setup.NickName.empty()) setup.NickName = "You";
  if (profile.SelectedCharacter) setup.SkinId = *profile.SelectedCharacter;
  switch (plan.Variant) {
    case MatchVariant::Tutorial: {
      const lattice::AssetRef tutorial = MapHelper::GetTutorialMapId(*inputs.Assets);
      // If no entry carries the tutorial's Id, Maps stays empty.
      for (const MapEntry& entry : MapHelper::GetMaps(*inputs.Assets))
        if (entry.Map->Id == tutorial.Id) setup.Maps = {entry.Map->SceneName};
      setup.Players = 1;
      // A reference into the plan's own copy, so the caller's template keeps its values.
      game::RuntimeConfig& config = plan.Template;
      config.PlayerJoinTimeout = lattice::Fixed::FromRaw(65536);
      config.QualifiedShowingTime = lattice::Fixed::FromRaw(0);
      config.MapShowingTime = lattice::Fixed::FromRaw(0);
      config.CountDownTime = lattice::Fixed::FromRaw(196608);
      config.IsTutorial = true;
      break;
    }
    case MatchVariant::FirstMatch:
      for (const std::string& scene : inputs.FirstRunMaps)
        if (!scene.empty()) setup.Maps.push_back(scene);
      break;
    case MatchVariant::Regular: {
      // Without game data there are no unlock rules to apply, so the draw starts from the whole
      // map list.
      std::vector<MapEntry> unlocked =
          inputs.Data != nullptr ? MapHelper::GetUnlockedMaps(*inputs.Assets, *inputs.Data, profile.Trophies)
                                 : MapHelper::GetMaps(*inputs.Assets);
      std::mt19937 random(inputs.Seed);
      setup.Maps = DrawRoundMaps(unlocked, random);
      break;
    }
  }
  return plan;
}

}  // namespace client
