/*
 * Answers lookups in the game data: a config item by id, and the reward or trophy road row for a
 * trophy count. The trophy lookups sort pointers to the rows on each call, so the tables may come
 * in any order and are not changed. Results point into this object's lists and must not outlive
 * them.
 */
#include "framework/data/proto_data.h"

#include <algorithm>

#include "framework/data/proto_data_loader.h"

namespace Foundry::Proto {

namespace {

template <typename Entry, typename Key>
std::vector<const Entry*> SortedBy(const std::vector<Entry>& list, Key key) {
  std::vector<const Entry*> sorted;
  sorted.reserve(list.size());
  for (const Entry& entry : list)
    sorted.push_back(&entry);
  // Rows with equal keys keep their table order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [key](const Entry* a, const Entry* b) { return a->*key < b->*key; });
  return sorted;
}

// Index of the first milestone above the trophy count, or the size when every milestone is reached.
size_t FirstMilestoneAbove(const std::vector<const TrophyRoadData*>& sorted, int32_t trophies) {
  size_t index = 0;
  // A milestone equal to the count is reached: with 10, 20 and 30, 20 trophies give index 2 and 30
  // give 3, the size.
  while (index < sorted.size() && !(trophies < sorted[index]->Milestone))
    ++index;
  return index;
}

}  // namespace

const ProtoData* ProtoData::Instance() {
  return ProtoDataLoader::Instance().Data().get();
}

const ConfigItem* ProtoData::FindConfigItem(std::string_view id) const {
  for (const ConfigItem& item : ConfigItems) {
    if (item.Id == id) return &item;
  }
  return nullptr;
}

const MatchRewardData* ProtoData::GetCurrentRewardData(int32_t instanceTrophies) const {
  const auto sorted = SortedBy(MatchRewardDatas, &MatchRewardData::MaxTrophyCount);
  for (const MatchRewardData* row : sorted) {
    // The limit is exclusive: with limits 100 and 200, 100 trophies take the second row, and 200
    // or more fall through to the last.
    if (instanceTrophies < row->MaxTrophyCount) return row;
  }
  return sorted.empty() ? nullptr : sorted.back();
}

const TrophyRoadData* ProtoData::GetCurrentTrophyData(int32_t currentTrophies) const {
  const auto sorted = SortedBy(TrophyRoadDatas, &TrophyRoadData::Milestone);
  if (sorted.empty()) return nullptr;
  const size_t index = FirstMilestoneAbove(sorted, currentTrophies);
  return index < sorted.size() ? sorted[index] : sorted.back();
}

const TrophyRoadData* ProtoData::GetNextTrophyData(int32_t currentTrophies) const {
  const auto sorted = SortedBy(TrophyRoadDatas, &TrophyRoadData::Milestone);
  const size_t index = FirstMilestoneAbove(sorted, currentTrophies);
  // Counted from the current row: with 10, 20 and 30, 5 trophies give 20, and 20 or more give
  // null.
  return index + 1 < sorted.size() ? sorted[index + 1] : nullptr;
}

const TrophyRoadData* ProtoData::GetPreviousTrophyData(int32_t currentTrophies) const {
  const auto sorted = SortedBy(TrophyRoadDatas, &TrophyRoadData::Milestone);
  const size_t index = FirstMilestoneAbove(sorted, currentTrophies);
  // Null below the first milestone and also once all are reached.
  return index > 0 && index < sorted.size() ? sorted[index - 1] : nullptr;
}

}  // namespace Foundry::Proto
