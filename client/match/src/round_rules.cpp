/*
 * Turns the simulation's match events into the state of the between-round screens: qualified list,
 * map roulette, countdown, round-over banners and tutorial overlay. Event handlers change plain
 * state structs, tweens animate fields in them, and Update steps the roulette and replaces a
 * spectated entity that can't be watched any more. As the start counter falls it opens the list,
 * then the roulette, then the countdown. Everything outside is reached through optional hooks,
 * each tested before its call. Tweens are linked to life or to a list entry, so they end with the
 * object they write to.
 */
#include "client/match/round_rules.h"

#include <algorithm>

#include "client/match/match_hud.h"
#include "client/meta/map_helper.h"
#include "engine/ecs/sim_frame.h"
#include "engine/session/session_runner.h"
#include "simulation/model/model.h"
#include "simulation/rules/finish_system.h"

namespace client {

namespace {

using Foundry::Proto::AudioClipType;
using lattice::Fixed;

constexpr const char* NO_FRAME = "Error no frame found";

const game::LevelConfig* LevelOf(const lattice::SimFrame& frame, const lattice::MapAsset* map) {
  return map != nullptr ? frame.FindAsset<game::LevelConfig>(map->UserAsset) : nullptr;
}

}  // namespace

// Zero finished maps gives FULL_MATCH, 1 to 3 read GetPlayersInMatchCount at index 0 to 2, and
// anything else, a negative count included, gives 1.
int RemainingPlayers(int mapsFinished, const game::RuntimeConfig& config) {
  if (mapsFinished == 0) return UIGame::FULL_MATCH;
  // After n maps as many are left as the HUD counted in on the n-th.
  if (mapsFinished >= 1 && mapsFinished <= 3) return UIGame::GetPlayersInMatchCount(mapsFinished - 1, config);
  return 1;
}

RoundRules::RoundRules(lattice::app::TweenManager& tweenManager, RoundHooks roundHooks, uint32_t seed)
    : tweens(tweenManager), hooks(std::move(roundHooks)), random(seed) {}

RoundRules::~RoundRules() {
  life.reset();  // linked tweens die silently before touching the fields
}

// A missing hook counts as a finished tutorial, so the overlay stays off and the normal round flow
// applies.
bool RoundRules::TutorialDone() const {
  return !hooks.TutorialDone || hooks.TutorialDone();
}

// Null both without a session and with one that isn't running, so callers need a single null test
// before they take a frame.
lattice::SessionRunner* RoundRules::Runner() const {
  lattice::SessionRunner* runner = hooks.Runner ? hooks.Runner() : nullptr;
  return runner != nullptr && runner->IsRunning() ? runner : nullptr;
}

void RoundRules::Play(AudioClipType type) const {
  if (hooks.Play) hooks.Play(type);
}

// ---- events -------------------------------------------------------------------------------------

void RoundRules::OnCoreGameEntered() {
  lattice::SessionRunner* runner = Runner();
  // Qualified list.
  if (runner != nullptr) {
    lattice::SimFrame frame = runner->View(true);
    qualified.currentAmount =
        RemainingPlayers(game::GlobalsOf(frame).MapsFinished, frame.RuntimeConfig<game::RuntimeConfig>());
  } else {
    qualified.currentAmount = 1;
  }
  qualified.remainingText = std::to_string(qualified.currentAmount);
  ClearEntries();
  // Roulette.
  if (TutorialDone() && runner != nullptr) {
    lattice::SimFrame frame = runner->View(true);
    SetupAndShow(frame);
  }
  // Round over.
  roundOver.spectated.reset();
  roundOver.spectating = false;
  roundOver.isLocalEliminated = false;
  // Tutorial overlay.
  tutorialOverlay = !TutorialDone();
}

void RoundRules::OnMatchStartCounter(int32_t value) {
  lattice::SessionRunner* runner = Runner();
  if (runner != nullptr) {
    lattice::SimFrame frame = runner->View(true);
    QualifiedOnCounter(value, frame);
    RouletteOnCounter(value, frame);
    CountdownOnCounter(value, frame);
  }
  TutorialOnCounter(value);
}

void RoundRules::OnPlayerQualified(const game::EventPlayerQualified& e) {
  lattice::SessionRunner* runner = Runner();
  if (runner == nullptr) {
    if (hooks.LogError) hooks.LogError(NO_FRAME);
    return;
  }
  lattice::SimFrame frame = runner->View(true);
  AddEntry(frame, e.PlayerEntity, e.Position, true);
  const lattice::EntityHandle local =
      hooks.LocalPlayerEntity ? hooks.LocalPlayerEntity() : lattice::EntityHandle{};
  if (local.IsNull() || e.PlayerEntity != local) return;
  roundOver.isLocalEliminated = false;
  if (game::FinishSystem::IsLastMap(frame)) {
    // Qualified on the last map: the match is over for this player, at this place.
    roundOver.position = e.Position;
    roundOver.entityRef = e.PlayerEntity;
    ExitCoreGame();
    return;
  }
  roundOver.Visible = true;
  TweenTextIn(RoundBanner::Qualified, false);
}

void RoundRules::OnPlayerEliminated(const game::EventPlayerEliminated& e) {
  lattice::SessionRunner* runner = Runner();
  if (runner == nullptr) {
    if (hooks.LogError) hooks.LogError(NO_FRAME);
    return;
  }
  lattice::SimFrame frame = runner->View(true);
  AddEntry(frame, e.PlayerEntity, e.Position, false);
  // AddEntry has just appended this player's entry, so back() is the right one. The holder is a
  // raw pointer, which stays valid while the vector grows because the entries themselves are held
  // by unique_ptr.
  qualified.disqualifiedHolders.push_back(qualified.Entries.back().get());

  if (!TutorialDone()) {
    // Any elimination ends the tutorial.
    if (hooks.FinishTutorial) hooks.FinishTutorial();
    roundOver.Visible = false;
    if (hooks.Disconnect) hooks.Disconnect();
    CloseAllCoreViews();
    return;
  }
  const lattice::EntityHandle local =
      hooks.LocalPlayerEntity ? hooks.LocalPlayerEntity() : lattice::EntityHandle{};
  if (local.IsNull() || e.PlayerEntity != local) return;
  if (e.Position != 1) Play(AudioClipType::UIGetEliminated);
  // Set before the early return below, because OnRoundFinished and OnMapChanged read this flag to
  // choose between playing on and leaving the match, even when another banner is already up.
  roundOver.isLocalEliminated = true;
  roundOver.position = e.Position;
  if (roundOver.Visible) return;
  roundOver.position = e.Position;
  roundOver.entityRef = e.PlayerEntity;
  // The last map is the one where MapsFinished + 1 reaches MapsToPlay (a shorter match ends earlier).
  if (!game::FinishSystem::IsLastMap(frame)) {
    roundOver.Visible = true;
    TweenTextIn(RoundBanner::Eliminated, true);
  } else {
    roundOver.Visible = false;
    if (hooks.Disconnect) hooks.Disconnect();
    if (!(hooks.ResultsShown && hooks.ResultsShown()) && hooks.ShowResults)
      hooks.ShowResults(roundOver.entityRef, roundOver.position);
  }
}

void RoundRules::OnRoundFinished() {
  // A banner sequence still in flight writes the same BackgroundX and TextScale, so it is killed
  // before the new one starts.
  StopTweens();
  ClearBanners();
  roundOver.Visible = true;
  roundOver.Banner = RoundBanner::RoundOver;
  roundOver.BackgroundX = OFF_LEFT;
  lattice::app::Sequence banner = tweens.CreateSequence();
  banner.Append(tweens
                    .To([this] { return roundOver.BackgroundX; },
                        [this](float x) { roundOver.BackgroundX = x; }, 0.0f, 0.3)
                    .SetEase(lattice::app::Ease::QuintOut));
  banner.AppendCallback([this] {
    roundOver.TextShown = true;
    roundOver.TextScale = 0;
  });
  banner.Append(
      tweens
          .To([this] { return roundOver.TextScale; }, [this](float s) { roundOver.TextScale = s; }, 1.0f, 0.3)
          .SetEase(lattice::app::Ease::BackOut));
  banner.AppendCallback([this] {
    // The choice is made once the text has popped in, about 0.6 seconds after the event, so an
    // elimination that arrives during the slide still counts. A surviving player gets the camera
    // back; an eliminated one leaves the match 2 seconds later.
    if (!roundOver.isLocalEliminated) {
      StopSpectating();
      return;
    }
    running.push_back(tweens.Delay(2).LinkTo(life, this).OnComplete([this] { ExitCoreGame(); }));
  });
  banner.LinkTo(life, this);
  running.push_back(banner);
}

void RoundRules::OnMapChanged() {
  if (roundOver.Visible) {
    roundOver.Visible = false;
    StopTweens();  // a hidden banner's sequence must not start spectating on the next map
  }
  if (!roundOver.isLocalEliminated) {
    StopSpectating();
    if (hooks.ShowHud) hooks.ShowHud();
  } else {
    ExitCoreGame();
  }
}

void RoundRules::Update(float seconds) {
  lattice::SessionRunner* runner = Runner();
  if (runner == nullptr) {
    // The session is gone: nothing may point into its assets.
    roulette.Visible = false;
    roulette.ShownMap = nullptr;
    return;
  }
  if (roulette.Visible && !roulette.finalMapSet) {
    roulette.timer += seconds;
    if (roulette.timer > ROULETTE_STEP_SECONDS) {
      // The timer restarts from zero instead of keeping the remainder, so a long frame moves the
      // roulette on by one picture at most.
      roulette.timer = 0;
      ++roulette.counter;
      lattice::SimFrame frame = runner->View(true);
      // SetupAndShow has drawn the first picture with the counter at 0. If ROULETTE_PICTURES were
      // 5, counters 1 to 4 would draw four more, and counter 5 would show the real next map and
      // stop the stepping.
      if (roulette.counter < ROULETTE_PICTURES) {
        DrawRandomPicture(frame);
      } else {
        ShowFinalPicture(frame);
        roulette.finalMapSet = true;
      }
    }
  }
  if (roundOver.spectating && roundOver.spectated) {
    lattice::SimFrame frame = runner->View(true);
    if (!Watchable(frame, *roundOver.spectated)) StartSpectating();
  }
}

void RoundRules::CloseAllCoreViews() {
  countdown.Visible = false;
  roulette.Visible = false;
  qualified.Visible = false;
  // countDown needs its own kill because it isn't in running, the list that StopTweens clears.
  countDown.Kill();
  roundOver.Visible = false;
  StopTweens();
  if (hooks.CloseAllCoreViews) hooks.CloseAllCoreViews();
}

// The way out of a match for the exit button, a finish on the last map and the delayed exit after
// an elimination. ShowResults gets the stored entityRef and position, so they must have been set
// beforehand.
void RoundRules::ExitCoreGame() {
  roundOver.Visible = false;
  StopTweens();
  if (hooks.Disconnect) hooks.Disconnect();
  CloseAllCoreViews();
  if (!(hooks.ResultsShown && hooks.ResultsShown()) && hooks.ShowResults)
    hooks.ShowResults(roundOver.entityRef, roundOver.position);
}

// ---- countdown and tutorial overlay -------------------------------------------------------------

void RoundRules::CountdownOnCounter(int32_t value, lattice::SimFrame& frame) {
  if (!TutorialDone()) {
    countdown.Visible = false;
    return;
  }
  if (IsLocalPlayerEliminated()) return;
  const bool counting = value >= 1 && value <= 3;
  // Map name, hint and the hook call happen once, on the first counting value; Visible blocks them
  // for the rest. A counter first seen at 2 still opens the view.
  if (counting && !countdown.Visible) {
    if (const game::LevelConfig* level = LevelOf(frame, frame.FindAsset<lattice::MapAsset>(frame.Map()))) {
      countdown.mapNameText = level->DisplayName;
      if (level->MapType == game::MapType::Race) countdown.hintText = "Race to finish!";
      if (level->MapType == game::MapType::Elimination) countdown.hintText = "Try to stay alive!";
    }
    if (hooks.HideHintAndStatus) hooks.HideHintAndStatus();
    countdown.Visible = true;
  }
  const std::string text = std::to_string(value) + "...";
  // A repeated counter value gives the same text and stays silent: 3, 3, 2 ticks twice.
  if (counting && text != countdown.countdownText) Play(AudioClipType::UICountdownTick);
  countdown.countdownText = text;
  if (value <= 0 && countdown.Visible) {
    Play(AudioClipType::UICountdownGo);
    countdown.countdownText = "GO!";
    // The GO text stays up and the HUD waits until this delay ends. The link to life keeps it from
    // calling back into a destroyed object.
    tweens.Delay(GO_SECONDS).LinkTo(life, &countdown).OnComplete([this] {
      if (hooks.ShowHud) hooks.ShowHud();
      countdown.Visible = false;
    });
  }
}

void RoundRules::TutorialOnCounter(int32_t value) {
  if (!TutorialDone()) {
    if (value >= 1 && value <= 3) tutorialOverlay = true;
    if (value <= 0) tutorialOverlay = false;
  } else {
    tutorialOverlay = false;
  }
}

// ---- roulette -----------------------------------------------------------------------------------

void RoundRules::SetupAndShow(lattice::SimFrame& frame) {
  roulette.finalMapSet = false;
  roulette.timer = 0;
  roulette.counter = 0;
  const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
  // DrawRandomPicture leaves out the map with this id, so it has to be set before the first draw.
  roulette.finalAssetGuid = map != nullptr ? map->UserAsset.Id : 0;
  roulette.Pictures = 0;
  DrawRandomPicture(frame);
  roulette.Visible = true;
}

void RoundRules::DrawRandomPicture(lattice::SimFrame& frame) {
  // Uniform over the other non-tutorial maps (the same as drawing again while it is the next map). With
  // no other map the roulette shows the next one rather than drawing for ever.
  std::vector<MapEntry> candidates;
  for (const MapEntry& entry : MapHelper::GetMaps(frame.Assets()))
    if (!entry.Level->IsTutorial && entry.Map->UserAsset.Id != roulette.finalAssetGuid)
      candidates.push_back(entry);
  if (candidates.empty()) {
    ShowFinalPicture(frame);
    return;
  }
  std::uniform_int_distribution<size_t> pick(0, candidates.size() - 1);
  const MapEntry& drawn = candidates[pick(random)];
  roulette.ShownMap = drawn.Map;
  roulette.mapNameText = drawn.Level->DisplayName;
  // Pictures counts draws, not distinct maps, so MapSelectionView sees a change even when the same
  // map is drawn twice in a row.
  ++roulette.Pictures;
}

void RoundRules::ShowFinalPicture(lattice::SimFrame& frame) {
  const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
  roulette.ShownMap = map;
  const game::LevelConfig* level = LevelOf(frame, map);
  roulette.mapNameText = level != nullptr ? level->DisplayName : std::string();
  ++roulette.Pictures;
}

void RoundRules::RouletteOnCounter(int32_t value, lattice::SimFrame& frame) {
  if (value <= 3 && roulette.Visible) roulette.Visible = false;
  const auto& config = frame.RuntimeConfig<game::RuntimeConfig>();
  const Fixed v = Fixed::FromInt(value);
  // With CountDownTime 3 and MapShowingTime 4 the roulette shows for values 7 down to 4. The
  // qualified list takes values strictly above the sum, 8 and up, so the two phases don't overlap.
  const bool showing = v > config.CountDownTime && v <= config.CountDownTime + config.MapShowingTime;
  const bool resultsShown = hooks.ResultsShown && hooks.ResultsShown();
  if (showing && !IsLocalPlayerEliminated() && !resultsShown && !roulette.Visible) SetupAndShow(frame);
}

// ---- qualified list -----------------------------------------------------------------------------

void RoundRules::ClearEntries() {
  // Cleared first, because the holders point at objects that Entries owns.
  qualified.disqualifiedHolders.clear();
  qualified.Entries.clear();  // their tweens are linked to them and die here
}

void RoundRules::AddEntry(lattice::SimFrame& frame, lattice::EntityHandle entity, int position,
                          bool qualifiedMark) {
  auto entry = std::make_unique<QualifiedEntry>();
  // Ids go on rising across rounds, so QualifiedView, which keys its items by id, doesn't take a
  // new entry for one that was cleared.
  entry->Id = nextEntryId++;
  entry->EntityRef = entity;
  entry->PlayerPosition = position;
  entry->Qualified = qualifiedMark;
  entry->Local = hooks.LocalPlayerEntity && hooks.LocalPlayerEntity() == entity;
  const game::RuntimePlayer* player = nullptr;
  // An entity with a PlayerLink takes its name and skin from the player data. Where there is none,
  // a bot's own nickname is used and a skin is picked at random from the catalogue.
  if (const auto* link = frame.TryGet<game::PlayerLink>(entity))
    player = frame.GetPlayerData<game::RuntimePlayer>(link->Id);
  if (player != nullptr) {
    entry->playerName = player->NickName.value_or(std::string());
    entry->SkinId = player->SkinId.value_or(std::string());
  } else {
    if (const auto* bot = frame.TryGet<game::Bot>(entity))
      entry->playerName = std::string(bot->NickName.View());
    if (!catalogue.empty()) {
      std::uniform_int_distribution<size_t> pick(0, catalogue.size() - 1);
      entry->SkinId = catalogue[pick(random)].Id;
    }
  }
  // A skin id that matches no character, or a character without Idle frames, leaves Icon empty,
  // and QualifiedItem then draws a plain circle.
  for (const PlayerAnimationSettings& character : catalogue) {
    if (character.Id != entry->SkinId) continue;
    if (!character.Idle.empty()) entry->Icon = character.Idle.front().Name;
    break;
  }
  qualified.Entries.push_back(std::move(entry));
}

void RoundRules::QualifiedOnCounter(int32_t value, lattice::SimFrame& frame) {
  const auto& config = frame.RuntimeConfig<game::RuntimeConfig>();
  // The list gets the part of the countdown above both later phases. With times of 3 and 4, value
  // 8 is list time, while 7 clears the list and stops its animation as the roulette takes over.
  const bool listTime = Fixed::FromInt(value) > config.CountDownTime + config.MapShowingTime;
  if (!listTime) {
    ClearEntries();
    qualified.Visible = false;
    countDown.Kill();
  }
  const int mapsFinished = game::GlobalsOf(frame).MapsFinished;
  // The list stays closed before the first map is finished, and the Visible test makes the
  // opening, its sound and its count-down happen once per list phase.
  if (mapsFinished > 0 && listTime && !qualified.Visible && !IsLocalPlayerEliminated()) {
    qualified.Visible = true;
    ++qualified.Opened;
    Play(AudioClipType::UIQualify);
    RunCountDown(RemainingPlayers(mapsFinished, config));
  }
}

// Counts the label from the previous amount down to remaining, one number every 0.2 seconds, and
// drops one eliminated entry per number. From 8 to 4 the steps are 8, 7, 6, 5, 4: the first at 2 +
// 0.3 + 0.2 = 2.5 seconds, the last at 3.3. With four eliminated players the fifth step finds no
// holder and only changes the text.
void RoundRules::RunCountDown(int remaining) {
  countDown.Kill();
  qualified.RemainingLabelY = LABEL_DROP;
  const int from = qualified.currentAmount;
  qualified.currentAmount = remaining;
  // Shared between the callbacks, which are separate objects, so each one takes the next holder in
  // order.
  auto dropped = std::make_shared<size_t>(0);
  lattice::app::Sequence sequence = tweens.CreateSequence();
  sequence.AppendInterval(2);
  sequence.Append(tweens
                      .To([this] { return qualified.RemainingLabelY; },
                          [this](float y) { qualified.RemainingLabelY = y; }, 0.0f, 0.3)
                      .SetEase(lattice::app::Ease::QuintOut));
  for (int x = from; x >= remaining; --x) {
    sequence.AppendInterval(0.2);
    sequence.AppendCallback([this, x, dropped] {
      qualified.remainingText = std::to_string(x);
      if (*dropped >= qualified.disqualifiedHolders.size()) return;
      QualifiedEntry* entry = qualified.disqualifiedHolders[(*dropped)++];
      // The tween holds a raw entry pointer; linking it to the entry's own life ends it when
      // ClearEntries destroys the entry.
      tweens.To([entry] { return entry->OffsetY; }, [entry](float y) { entry->OffsetY = y; }, ENTRY_DROP, 1.0)
          .SetEase(lattice::app::Ease::QuadIn)
          .LinkTo(entry->life, entry);
    });
  }
  sequence.LinkTo(life, &qualified);
  countDown = sequence;
}

// ---- round over ---------------------------------------------------------------------------------

void RoundRules::StopTweens() {
  for (lattice::app::Tween& tween : running)
    tween.Kill();
  running.clear();
}

void RoundRules::ClearBanners() {
  roundOver.SpectatingShown = false;
  roundOver.Banner = RoundBanner::None;
  roundOver.TextShown = false;
  roundOver.ExitShown = false;
}

// Slides the banner in, pops the text and optionally the exit button, holds for a second, slides
// out to the other side, then brings up the spectating label and starts spectating. Without the
// exit button that takes 0.3 + 0.3 + 1 + 0.3 + 0.3 = 2.2 seconds, with it 2.5.
void RoundRules::TweenTextIn(RoundBanner banner, bool showExit) {
  StopTweens();
  ClearBanners();
  roundOver.Banner = banner;
  roundOver.BackgroundX = OFF_LEFT;
  using lattice::app::Ease;
  auto slide = [this](float to) {
    return tweens.To([this] { return roundOver.BackgroundX; }, [this](float x) { roundOver.BackgroundX = x; },
                     to, 0.3);
  };
  lattice::app::Sequence sequence = tweens.CreateSequence();
  sequence.Append(slide(0).SetEase(Ease::QuintOut));
  sequence.AppendCallback([this] {
    roundOver.TextShown = true;
    roundOver.TextScale = 0;
  });
  sequence.Append(
      tweens
          .To([this] { return roundOver.TextScale; }, [this](float s) { roundOver.TextScale = s; }, 1.0f, 0.3)
          .SetEase(Ease::BackOut));
  if (showExit) {
    sequence.AppendCallback([this] {
      roundOver.ExitShown = true;
      roundOver.ExitScale = 0;
    });
    sequence.Append(tweens
                        .To([this] { return roundOver.ExitScale; },
                            [this](float s) { roundOver.ExitScale = s; }, 1.0f, 0.3)
                        .SetEase(Ease::BackOut));
  }
  sequence.AppendInterval(1);
  sequence.Append(slide(OFF_RIGHT).SetEase(Ease::QuintIn));
  sequence.AppendCallback([this] {
    // RoundOverView shows the label only when spectating is set as well, so a failed
    // StartSpectating leaves it hidden.
    roundOver.SpectatingShown = true;
    roundOver.SpectatingScale = 0;
  });
  sequence.Append(tweens
                      .To([this] { return roundOver.SpectatingScale; },
                          [this](float s) { roundOver.SpectatingScale = s; }, 1.0f, 0.3)
                      .SetEase(Ease::BackOut));
  sequence.AppendCallback([this] {
    StartSpectating();
    if (hooks.HideHudExceptQualified) hooks.HideHudExceptQualified();
  });
  sequence.LinkTo(life, this);
  running.push_back(sequence);
}

bool RoundRules::Watchable(lattice::SimFrame& frame, lattice::EntityHandle entity) const {
  const auto* agent = frame.TryGet<game::Agent>(entity);
  return agent != nullptr && !agent->IsEliminated() && !agent->IsFinished();
}

void RoundRules::StartSpectating() {
  lattice::SessionRunner* runner = Runner();
  if (runner == nullptr) {
    roundOver.spectating = false;
    return;
  }
  lattice::SimFrame frame = runner->View(true);
  const lattice::EntityHandle local =
      hooks.LocalPlayerEntity ? hooks.LocalPlayerEntity() : lattice::EntityHandle{};
  std::optional<lattice::EntityHandle> chosen;
  auto agents = frame.MakeFilter<game::Agent>(false);
  lattice::EntityHandle entity;
  game::Agent* agent;
  // The loop has no break, so the last suitable agent in filter order is chosen. FollowEntity may
  // still refuse it by returning false, and spectating is then switched off.
  while (agents.Next(entity, agent))
    if (entity != local && !agent->IsEliminated() && !agent->IsFinished()) chosen = entity;
  if (chosen && hooks.FollowEntity && hooks.FollowEntity(*chosen)) {
    roundOver.spectated = chosen;
    roundOver.spectating = true;
    if (hooks.Log) hooks.Log("CAMERA SET");
    return;
  }
  if (!chosen && hooks.Log) hooks.Log("CAMERA SET TO NULL");
  roundOver.spectating = false;
}

void RoundRules::StopSpectating() {
  roundOver.spectated.reset();
  roundOver.spectating = false;
  if (hooks.FollowLocalPlayer) hooks.FollowLocalPlayer();
}

}  // namespace client
