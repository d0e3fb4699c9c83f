/*
 * Turns a finishing position into trophies and records the end of the tutorial, changing the given
 * profile first and then calling SaveProfile.
 */
#include "client/meta/core_results.h"

#include <spdlog/spdlog.h>

#include "client/meta/profile_save.h"

namespace client {

std::optional<int32_t> CoreResults::TrophyGain(const Foundry::Proto::ProtoData& data, int32_t trophies,
                                               int position) {
  const Foundry::Proto::MatchRewardData* row = data.GetCurrentRewardData(trophies);
  // Position 0 would pass the size test and then index before the first entry, hence the test
  // against 1. With four gains, position 4 reads index 3 and position 5 gives none.
  if (row == nullptr || position < 1 || static_cast<size_t>(position) > row->TrophyGainByPosition.size())
    return std::nullopt;
  return row->TrophyGainByPosition[static_cast<size_t>(position - 1)];
}

int32_t CoreResults::AwardTrophies(PlayerModel& profile, const Foundry::Proto::ProtoData& data,
                                   int position) {
  // The gain is looked up before Trophies changes, and milestones are marked after: 95 plus 10
  // makes a milestone at 100 collectable.
  const std::optional<int32_t> gain = TrophyGain(data, profile.Trophies, position);
  if (!gain)
    spdlog::error("results: the reward table has no gain for position {}; no trophies awarded", position);
  const int32_t amount = gain.value_or(0);
  profile.FirstMatchPlayed = true;
  profile.Trophies += amount;
  profile.SetCollectableMileStones(data);
  SaveProfile("the trophies of the match");
  return amount;
}

void CoreResults::FinishTutorial(PlayerModel& profile) {
  profile.TutorialDone = true;
  SaveProfile("the finished tutorial");
}

}  // namespace client
