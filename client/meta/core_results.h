// The results rules: the end of the tutorial match, and the trophies a finishing position earns from the
// reward row chosen by the trophy count before the result. Both save the profile.
#pragma once

#include <cstdint>
#include <optional>

#include "client/meta/player_model.h"
#include "framework/data/proto_data.h"

namespace client {

class CoreResults {
 public:
  // The gain of a position (1 = winner) from the reward row of `trophies`; none when there is no row
  // or the row has no entry for the position.
  static std::optional<int32_t> TrophyGain(const Foundry::Proto::ProtoData& data, int32_t trophies,
                                           int position);
  // Marks the first real match played, adds the gain (no clamping), marks the reached milestones collectable
  // and saves. A position the reward row does not cover awards nothing (logged) and leaves the trophies as
  // they are. Returns the trophies awarded.
  static int32_t AwardTrophies(PlayerModel& profile, const Foundry::Proto::ProtoData& data, int position);
  // The tutorial match ended: marks it done and saves.
  static void FinishTutorial(PlayerModel& profile);
};

}  // namespace client
