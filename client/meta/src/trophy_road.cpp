/*
 * Turns the profile and the road's entries into track items, works out where the track scrolls,
 * and pays out reached milestones. Items point into the ProtoData they were built from, so its
 * entry list must outlive them unchanged. ScrollTarget relies on the ascending order Items gives
 * them. Collect changes the profile, after which items built earlier are out of date.
 */
#include "client/meta/trophy_road.h"

#include <algorithm>

#include "client/meta/profile_save.h"

namespace client {

namespace {

bool Contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

double TrackItemState::Fill() const {
  // The span is 0 when two entries share a milestone or the first one sits at 0. Such an item
  // counts as full, and the division is avoided.
  if (MaxProgress <= 0) return 1.0;
  return std::clamp(static_cast<double>(CurrentProgress) / MaxProgress, 0.0, 1.0);
}

std::vector<TrackItemState> TrophyRoad::Items(const PlayerModel& profile,
                                              const Foundry::Proto::ProtoData& data) {
  std::vector<const Foundry::Proto::TrophyRoadData*> sorted;
  for (const auto& entry : data.TrophyRoadDatas)
    sorted.push_back(&entry);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->Milestone < b->Milestone; });
  const Foundry::Proto::TrophyRoadData* target = data.GetCurrentTrophyData(profile.Trophies);
  std::vector<TrackItemState> items;
  int32_t previous = 0;
  for (const auto* entry : sorted) {
    TrackItemState item;
    item.Entry = entry;
    item.Collectable = Contains(profile.CollectableTrophyRoadMilestones, entry->Milestone);
    item.Collected = Contains(profile.CollectedTrophyRoadMilestones, entry->Milestone);
    // Not limited to the item's span; Fill clamps it. With 160 trophies and steps at 100, 250 and
    // 400, the items hold 160 of 100, 60 of 150 and -90 of 150, which fill to 1, 0.4 and 0.
    item.CurrentProgress = profile.Trophies - previous;
    item.MaxProgress = entry->Milestone - previous;
    item.IsNextGoal = target != nullptr && entry->Milestone == target->Milestone;
    items.push_back(item);
    previous = entry->Milestone;
  }
  return items;
}

std::optional<size_t> TrophyRoad::ScrollTarget(const std::vector<TrackItemState>& items, int32_t trophies) {
  for (size_t i = 0; i < items.size(); ++i) {
    const TrackItemState& item = items[i];
    if ((trophies >= item.Entry->Milestone && !item.Collected) || item.IsNextGoal) return i;
  }
  return std::nullopt;
}

double TrophyRoad::ScrollContentX(double contentX, double itemX, double itemWidth, double viewportWidth,
                                  double margin) {
  // The first step can only lower x, and the second raises it again when the content was already
  // too far left. For an item at 1000 of width 200, a viewport of 800 and a margin of 50, a
  // content x of 0 gives -1150 and one of -2000 gives -1700.
  double x = std::min(contentX, -itemWidth / 2 - itemX - margin);
  if (x + viewportWidth < itemWidth / 2 - itemX) x = itemWidth / 2 - itemX - viewportWidth;
  return x;
}

const Foundry::Proto::TrophyRoadData* TrophyRoad::Collect(PlayerModel& profile,
                                                          const Foundry::Proto::ProtoData& data,
                                                          int32_t milestone) {
  const auto found = std::find_if(data.TrophyRoadDatas.begin(), data.TrophyRoadDatas.end(),
                                  [&](const auto& entry) { return entry.Milestone == milestone; });
  if (found == data.TrophyRoadDatas.end()) return nullptr;
  // Both lists are consulted, so a milestone still listed as collectable after it was collected
  // does not pay out twice.
  if (!Contains(profile.CollectableTrophyRoadMilestones, milestone) ||
      Contains(profile.CollectedTrophyRoadMilestones, milestone))
    return nullptr;
  if (found->RewardsCharacter()) {
    profile.UnlockedCharacters.push_back(found->CharacterRewardId);
  } else {
    profile.UnlockedMaps.push_back(found->MapRewardSceneId);
  }
  profile.CollectedTrophyRoadMilestones.push_back(milestone);
  std::erase(profile.CollectableTrophyRoadMilestones, milestone);
  // Saving comes last, so the reward and the collected mark are written together. The result is
  // not used: if the write fails, the reward stays in the live profile.
  SaveProfile("the collected reward");
  return &*found;
}

}  // namespace client
