// The rules of the views between maps, free of widgets: the start counter's timeline (qualified list,
// map roulette, 3-2-1-GO countdown), the local player's banners with their spectating camera, the
// tutorial overlay, and the hand-off to the results. Each view's state is plain data the screens copy
// to their nodes every frame; motion (slides, pop-ins, the list's count-down) runs as tweens on these
// fields, so the whole timeline plays headless on a fake clock.
//
// Counter timeline, with C = CountDownTime and M = MapShowingTime (compared exactly in Fixed):
//   v > C + M (from the second map on)  qualified list
//   C < v <= C + M                      map roulette (hidden again at v <= 3)
//   1 <= v <= 3                         countdown, one tick sound per value
//   v <= 0                              "GO!", the HUD 0.5 s later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "client/meta/game_settings.h"
#include "engine/app/tween.h"
#include "engine/ecs/entity.h"
#include "engine/ecs/map_asset.h"
#include "framework/services/audio/audio_clip_type.h"
#include "simulation/model/model.h"

namespace lattice {
class SessionRunner;
class SimFrame;
}  // namespace lattice

namespace client {

// What the round views reach outside themselves; an empty hook does nothing (or answers false/null).
struct RoundHooks {
  std::function<lattice::SessionRunner*()> Runner;  // the running session's, null when none
  std::function<bool()> TutorialDone;
  // The tutorial ended by an elimination: mark it done and save the profile.
  std::function<void()> FinishTutorial;
  std::function<void(Foundry::Proto::AudioClipType)> Play;
  std::function<void()> ShowHud, HideHudExceptQualified, HideHintAndStatus;
  std::function<lattice::EntityHandle()> LocalPlayerEntity;
  // Makes the camera follow that entity's view; false when the entity has no view.
  std::function<bool(lattice::EntityHandle)> FollowEntity;
  std::function<void()> FollowLocalPlayer;
  std::function<void()> Disconnect;         // leaves the session (the client's own decision)
  std::function<void()> CloseAllCoreViews;  // other screens of the match to close with these
  std::function<bool()> ResultsShown;
  std::function<void(lattice::EntityHandle entity, int position)> ShowResults;
  std::function<void(std::string_view)> Log, LogError;
};

// Players left in the match after `mapsFinished` maps: 20 less each finished round's PlayersOut (the
// configuration's, as the HUD counts them), 1 after the fourth map.
int RemainingPlayers(int mapsFinished, const game::RuntimeConfig& config);

struct CountdownState {
  bool Visible = false;
  std::string countdownText, mapNameText, hintText;
};

struct RouletteState {
  bool Visible = false;
  float timer = 0;  // s since the last picture
  int counter = 0;  // pictures shown before this one
  bool finalMapSet = false;
  lattice::AssetId finalAssetGuid = 0;          // the next map's LevelConfig
  const lattice::MapAsset* ShownMap = nullptr;  // the picture shown
  std::string mapNameText;
  uint32_t Pictures = 0;  // pictures drawn since the roulette opened (the screen restarts its pop-in)
};

struct QualifiedEntry {
  uint64_t Id = 0;  // stable per entry, for the screen's items
  lattice::EntityHandle EntityRef;
  int PlayerPosition = 0;
  std::string playerName, SkinId, Icon;  // Icon: the character's first Idle picture
  bool Qualified = false;
  bool Local = false;  // the local player's own entry
  float OffsetY = 0;   // the drop of an eliminated entry, reference units (down is negative)
  std::shared_ptr<int> life = std::make_shared<int>(0);
};

struct QualifiedState {
  bool Visible = false;
  int currentAmount = 0;
  std::string remainingText;
  float RemainingLabelY = 0;  // the remaining-players label's local y, reference units
  std::vector<std::unique_ptr<QualifiedEntry>> Entries;
  std::vector<QualifiedEntry*> disqualifiedHolders;  // eliminated entries in event order
  uint32_t Opened = 0;                               // times the list opened (its sound played)
};

enum class RoundBanner : uint8_t { None, Qualified, Eliminated, RoundOver };

struct RoundOverState {
  bool Visible = false;
  RoundBanner Banner = RoundBanner::None;
  float BackgroundX = -4000;  // the banner's background, local x in reference units
  float TextScale = 0;
  bool TextShown = false;
  bool ExitShown = false;
  float ExitScale = 0;
  bool SpectatingShown = false;  // the "spectating" label
  float SpectatingScale = 0;
  int position = 20;
  lattice::EntityHandle entityRef;
  bool isLocalEliminated = false;
  std::optional<lattice::EntityHandle> spectated;
  bool spectating = false;
};

class RoundRules {
 public:
  RoundRules(lattice::app::TweenManager& tweens, RoundHooks hooks, uint32_t seed = 1);
  ~RoundRules();
  RoundRules(const RoundRules&) = delete;
  RoundRules& operator=(const RoundRules&) = delete;

  // The character catalogue: bots' pictures in the qualified list.
  void SetCatalogue(std::vector<PlayerAnimationSettings> characters) { catalogue = std::move(characters); }

  // The events, in the order the screens subscribed (qualified list, roulette, countdown, round over,
  // tutorial overlay).
  void OnCoreGameEntered();
  void OnMatchStartCounter(int32_t value);
  void OnPlayerQualified(const game::EventPlayerQualified& e);
  void OnPlayerEliminated(const game::EventPlayerEliminated& e);
  void OnRoundFinished();
  void OnMapChanged();
  // Every rendered frame: the roulette's pictures and the spectated agent.
  void Update(float seconds);

  bool IsLocalPlayerEliminated() const { return roundOver.isLocalEliminated; }
  void StopSpectations() { StopSpectating(); }
  void ExitCoreGame();
  // Hides every view between maps (and whatever else the hook closes).
  void CloseAllCoreViews();

  const CountdownState& Countdown() const { return countdown; }
  const RouletteState& Roulette() const { return roulette; }
  const QualifiedState& Qualified() const { return qualified; }
  const RoundOverState& RoundOver() const { return roundOver; }
  bool TutorialOverlayShown() const { return tutorialOverlay; }

  static constexpr double GO_SECONDS = 0.5;  // "GO!" before the HUD comes back
  static constexpr float ROULETTE_STEP_SECONDS = 1.0f;
  static constexpr int ROULETTE_PICTURES = 4;  // random pictures before the real one
  static constexpr float OFF_LEFT = -4000, OFF_RIGHT = 4000;
  static constexpr float LABEL_DROP = -1500, ENTRY_DROP = -1000;

 private:
  bool TutorialDone() const;
  lattice::SessionRunner* Runner() const;
  void Play(Foundry::Proto::AudioClipType type) const;

  // Countdown, tutorial overlay.
  void CountdownOnCounter(int32_t value, lattice::SimFrame& frame);
  void TutorialOnCounter(int32_t value);
  // Roulette.
  void SetupAndShow(lattice::SimFrame& frame);
  void DrawRandomPicture(lattice::SimFrame& frame);
  void ShowFinalPicture(lattice::SimFrame& frame);
  void RouletteOnCounter(int32_t value, lattice::SimFrame& frame);
  // Qualified list.
  void ClearEntries();
  void AddEntry(lattice::SimFrame& frame, lattice::EntityHandle entity, int position, bool qualifiedMark);
  void QualifiedOnCounter(int32_t value, lattice::SimFrame& frame);
  void RunCountDown(int remaining);
  // Round over.
  void StopTweens();
  void ClearBanners();
  void TweenTextIn(RoundBanner banner, bool showExit);
  void StartSpectating();
  void StopSpectating();
  bool Watchable(lattice::SimFrame& frame, lattice::EntityHandle entity) const;

  lattice::app::TweenManager& tweens;
  RoundHooks hooks;
  std::mt19937 random;
  std::vector<PlayerAnimationSettings> catalogue;
  std::shared_ptr<int> life = std::make_shared<int>(0);  // tweens on this object's fields die with it
  std::vector<lattice::app::Tween> running;              // the round-over view's tweens
  lattice::app::Tween goTimer, countDown;
  uint64_t nextEntryId = 1;

  CountdownState countdown;
  RouletteState roulette;
  QualifiedState qualified;
  RoundOverState roundOver;
  bool tutorialOverlay = false;
};

}  // namespace client
