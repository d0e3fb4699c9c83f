// The trophy road's rules: the state of each track item, which item the screen scrolls to, the scroll
// arithmetic, and collecting a reached milestone's reward into the profile (a character reward wins
// over a map reward on the same entry).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "client/meta/player_model.h"
#include "framework/data/proto_data.h"

namespace client {

struct TrackItemState {
  const Foundry::Proto::TrophyRoadData* Entry = nullptr;
  bool Collectable = false;  // reached and listed as collectable
  bool Collected = false;
  int32_t CurrentProgress = 0;  // trophies above the previous milestone
  int32_t MaxProgress = 0;      // this milestone minus the previous one
  bool IsNextGoal = false;

  // The groups the item shows: the collect group (with its pulsing button) only while it can be
  // collected, the plain group otherwise.
  bool CollectableGroupOn() const { return Collectable && !Collected; }
  double Fill() const;  // 0 to 1
};

class TrophyRoad {
 public:
  // One item per entry, in ascending milestone order.
  static std::vector<TrackItemState> Items(const PlayerModel& profile, const Foundry::Proto::ProtoData& data);
  // The first reached but uncollected milestone, else the one being worked towards.
  static std::optional<size_t> ScrollTarget(const std::vector<TrackItemState>& items, int32_t trophies);
  // The content's new anchored x that brings an item (x inside the content, width w) into a viewport
  // of width v with margin m.
  static double ScrollContentX(double contentX, double itemX, double itemWidth, double viewportWidth,
                               double margin);

  // Collects the milestone's reward when it is collectable and not collected yet: the character (or,
  // without one, the map) is unlocked, the milestone moves to the collected list (every collectable copy
  // goes) and the profile is saved. Returns the entry, or null when nothing could be collected (nothing
  // changes then).
  static const Foundry::Proto::TrophyRoadData* Collect(PlayerModel& profile,
                                                       const Foundry::Proto::ProtoData& data,
                                                       int32_t milestone);
};

}  // namespace client
