/*
 * Holds what the match HUD shows, as flags, counts and texts for other code to display; nothing is
 * painted here. UIGame is set up for a level, then counts qualified or eliminated players into its
 * status text, and also keeps a frame snapshot that expires by engine time. PlayerProgress.Update
 * waits until the shared LocalPlayerEntity is set, makes the race markers on one call, moves them
 * on later ones and ranks them at the end. DrawOrder then sorts by the ChildIndex that Update
 * stored, so it belongs after Update.
 */
#include "client/match/match_hud.h"

#include <algorithm>
#include <cmath>

#include "engine/ecs/map_asset.h"
#include "engine/ecs/sim_frame.h"
#include "simulation/model/model.h"

namespace client {

namespace {

// A stable sort that needs no buffer (std::stable_sort takes one from the heap): the lists are short.
template <typename T, typename Before>
void InsertionSort(std::vector<T>& items, Before before) {
  for (size_t i = 1; i < items.size(); ++i) {
    T item = items[i];
    size_t j = i;
    // Stable only while `before` is strict: two items with equal keys stop the shift and keep
    // their order.
    for (; j > 0 && before(item, items[j - 1]); --j)
      items[j] = items[j - 1];
    items[j] = item;
  }
}

}  // namespace

const game::LevelConfig* CurrentLevel(lattice::SimFrame& frame) {
  const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
  return map != nullptr ? frame.FindAsset<game::LevelConfig>(map->UserAsset) : nullptr;
}

void UIGame::ShowUI() {
  if (hideAllUI) return;
  groups = {true, true, true, true};
}

// Ignores hideAllUI on purpose of order: Setup calls it last to switch off the groups it has just
// switched on.
void UIGame::HideUI() {
  groups = {false, false, false, false};
}

void UIGame::HideUIExceptQualified() {
  if (hideAllUI) return;
  groups = {false, true, false, false};
}

void UIGame::HideHintAndStatusUI() {
  groups.Hint = groups.Status = false;
}

// The round 1 loss comes off even with no map finished. With 8 out in round 1 and 6 in round 2,
// one finished map gives FULL_MATCH - 14.
int UIGame::GetPlayersInMatchCount(int mapsFinished, const game::RuntimeConfig& config) {
  int count = FULL_MATCH - config.PlayersOutRound1;
  if (mapsFinished >= 1) count -= config.PlayersOutRound2;
  if (mapsFinished >= 2) count -= config.PlayersOutRound3;
  return count;
}

int UIGame::GetPlayersInMatchCount(lattice::SimFrame& frame) const {
  return GetPlayersInMatchCount(game::GlobalsOf(frame).MapsFinished,
                                frame.RuntimeConfig<game::RuntimeConfig>());
}

void UIGame::Setup(lattice::SimFrame* frame, bool tutorialDone) {
  if (frame == nullptr) return;
  const game::LevelConfig* level = CurrentLevel(*frame);
  if (level == nullptr) return;
  Setup(*level, GetPlayersInMatchCount(*frame), tutorialDone);
}

void UIGame::Setup(const game::LevelConfig& level, int maxPlayers, bool tutorialDone) {
  groups.Hint = groups.Status = tutorialDone;
  maxCount = maxPlayers;
  currentCount = 0;
  mapType = level.MapType;
  const bool race = mapType == game::MapType::Race;
  hintText = race ? "Race to Finish!" : "Survive!";
  qualifiedHintText = race ? "Qualified!" : "Eliminated!";
  WriteStatus();
  if (hideAllUI) HideUI();
}

// Does nothing outside a race, as OnPlayerEliminated does outside elimination, so one counter
// serves both map types.
void UIGame::OnPlayerQualified() {
  if (mapType != game::MapType::Race) return;
  ++currentCount;
  WriteStatus();
}

void UIGame::OnPlayerEliminated() {
  if (mapType != game::MapType::Elimination) return;
  ++currentCount;
  WriteStatus();
}

void UIGame::WriteStatus() {
  statusText = std::to_string(currentCount) + "/" + std::to_string(maxCount);
}

void UIGame::ForgetSnapshot() {
  frameSnapshot.reset();
  frameSnapshotNumber = 0;
  frameSnapshotTimeout = 0;
}

void UIGame::KeepSnapshot(std::vector<uint8_t> bytes, int32_t tick, double engineTime) {
  frameSnapshot = std::move(bytes);
  frameSnapshotNumber = tick;
  frameSnapshotTimeout = engineTime + SNAPSHOT_LIFE_SECONDS;
}

// Rounding moves the moment of expiry. With a timeout of 12.3 the snapshot still holds at 12.5,
// which rounds to 12, and is gone at 12.6, which rounds to 13.
bool UIGame::SnapshotValid(double engineTime) const {
  // The current time rounded to the nearest whole second, halves to even.
  return frameSnapshot.has_value() && frameSnapshotTimeout > std::nearbyint(engineTime);
}

// Hands out a copy. An expired snapshot is hidden here but stays stored until it is replaced or
// forgotten.
std::optional<std::vector<uint8_t>> UIGame::FrameSnapshot(double engineTime) const {
  if (!SnapshotValid(engineTime)) return std::nullopt;
  return frameSnapshot;
}

int32_t UIGame::FrameSnapshotNumber(double engineTime) const {
  return SnapshotValid(engineTime) ? frameSnapshotNumber : 0;
}

// With startX 10, finishX 110 and lengthInvert 0.01, an x of 35 gives 0.25.
float PlayerProgress::ProgressOf(float x) const {
  if (x < startX) return 0;
  if (x > finishX) return 1;
  return (x - startX) * lengthInvert;
}

PlayerProgress::Indicator& PlayerProgress::AddMarker(const Agent& agent) {
  Indicator& marker = progressIndicators.emplace_back();
  marker.Entity = agent.Entity;
  marker.playerName = agent.Name;
  marker.Color = agent.Entity == LocalPlayerEntity ? LOCAL_COLOR : OTHER_COLOR;
  return marker;
}

void PlayerProgress::ClearMarkers() {
  progressIndicators.clear();
  initialized = false;
}

void PlayerProgress::OnCoreGameEntered() {
  LocalPlayerEntity = {};
  ClearMarkers();
}

void PlayerProgress::Update(const game::LevelConfig& level, const std::vector<Agent>& agents) {
  if (LocalPlayerEntity.IsNull()) return;
  if (hide) {
    barShown = false;
    return;
  }
  // A call either makes the markers or moves them, so new markers keep their default progress
  // until the next Update.
  if (!initialized) {
    if (level.MapType == game::MapType::Elimination) {
      initialized = true;
      showMap = false;
      barShown = false;
    } else if (!level.InitialSpawns.empty()) {
      barShown = true;
      showMap = true;
      startX = static_cast<float>(level.InitialSpawns.front().Position.X.Raw) / 65536.0f;
      finishX = static_cast<float>(level.FinishLinePosition.X.Raw) / 65536.0f;
      // A finish line at the start cannot be measured: everyone sits at the start of the bar.
      lengthInvert = finishX > startX ? 1 / (finishX - startX) : 0;
      for (const Agent& agent : agents)
        if (!agent.Eliminated) AddMarker(agent);
      // With no living agent yet this stays false, and the next Update tries again.
      initialized = !progressIndicators.empty();
    }
  } else if (showMap) {
    for (const Agent& agent : agents) {
      auto marker = std::find_if(progressIndicators.begin(), progressIndicators.end(),
                                 [&](const Indicator& i) { return i.Entity == agent.Entity; });
      Indicator& placed = marker != progressIndicators.end() ? *marker : AddMarker(agent);
      placed.Progress = ProgressOf(agent.X);
    }
    // Uses the ranks from the previous Update, since Rank runs last. Of 4 markers the leader gets
    // 3 and the last one 0, which draws the leader over the others.
    const int count = static_cast<int>(progressIndicators.size());
    for (Indicator& marker : progressIndicators)
      marker.ChildIndex = count - marker.Rank;
  }
  Rank();
}

void PlayerProgress::Rank() {
  std::vector<Indicator*>& order = rankOrder;
  order.clear();
  for (Indicator& marker : progressIndicators)
    order.push_back(&marker);
  // Highest progress first; ties keep the marker order, so equal players do not swap ranks from
  // frame to frame.
  InsertionSort(order, [](const Indicator* a, const Indicator* b) { return a->Progress > b->Progress; });
  for (size_t n = 0; n < order.size(); ++n) {
    // An unchanged rank keeps its text, which saves building the string again.
    if (order[n]->Rank == static_cast<int>(n + 1)) continue;
    order[n]->Rank = static_cast<int>(n + 1);
    order[n]->playerRank = "#" + std::to_string(n + 1);
  }
}

// The returned list is a reused member that the next call overwrites, and its pointers last only
// as long as the markers stay in place.
const std::vector<const PlayerProgress::Indicator*>& PlayerProgress::DrawOrder() const {
  std::vector<const Indicator*>& order = drawOrder;
  order.clear();
  for (const Indicator& marker : progressIndicators)
    order.push_back(&marker);
  InsertionSort(order, [](const Indicator* a, const Indicator* b) {
    const bool aLocal = a->Entity == LocalPlayerEntity, bLocal = b->Entity == LocalPlayerEntity;
    if (aLocal != bLocal) return bLocal;  // the local player's marker on top of all
    return a->ChildIndex < b->ChildIndex;
  });
  return order;
}

void FinishPosition::Setup(int position, std::string name, bool isLocal) {
  positionText = "#" + std::to_string(position);
  nameText = std::move(name);
  color = isLocal ? PlayerProgress::LOCAL_COLOR : PlayerProgress::OTHER_COLOR;
}

void CoreStartView::SetWaitingForPlayersVisible() {
  restContainer = waitingForPlayersContainer = true;
  timeLeftContainer = fightTextContainer = false;
}

void CoreStartView::SetTimeLeft(int seconds) {
  restContainer = timeLeftContainer = true;
  waitingForPlayersContainer = fightTextContainer = false;
  timeLeftText = std::to_string(seconds);
}

void CoreStartView::SetFightTextVisible() {
  fightTextContainer = true;
  restContainer = waitingForPlayersContainer = timeLeftContainer = false;
  // Starts the countdown, in seconds, that Update runs down before it closes the panel.
  fightTextFor = 0.8f;
}

// A negative timer means idle. From 0.8 with steps of 0.3 it reads 0.5, 0.2, then -0.1, so the
// third call closes the panel and sets -1, and later calls return at once.
void CoreStartView::Update(float seconds) {
  if (fightTextFor < 0) return;
  fightTextFor -= seconds;
  if (fightTextFor <= 0) {
    panelActive = false;
    fightTextFor = -1;
  }
}

std::string_view TutorialAnimState(TutoAnim anim) {
  switch (anim) {
    case TutoAnim::TutorialAnim_BigJump:
      return "TutorialAnim_BigJump";
    case TutoAnim::TutorialAnim_Move:
      return "TutorialAnim_Move";
    case TutoAnim::TutorialAnim_SmallJump:
      return "TutorialAnim_SmallJump";
    case TutoAnim::None:
      break;
  }
  // None ends up here and gives an empty view; the other results point at literals, which live as
  // long as the program.
  return {};
}

}  // namespace client
