// TrophyRoadView: the trophy road, a horizontal track of milestones, each rewarding a character or a map.
// Showing it rebuilds the items and scrolls to the first reached but uncollected milestone, else to the
// one being worked towards (the scroll happens at the next paint, once the layout is known). Clicking a
// collectable item collects it (the character wins over a map of the same entry): the reward is unlocked,
// the milestone moves to the collected list, the unlock pop-up shows, the items are rebuilt where they
// were and the profile goes through the durable save; any other click boops.
//
// TrophyRoadTrackItem: one milestone: its goal, the reward's picture (plain, or in the collect group with
// its pulsing collect button), the collected tick, the next-goal frame, and its stretch of the progress
// bar with the trophy pointer on the goal being worked towards.
//
// Node names: "TrophyRoadView", "TrophyRoadView/Close" (the back button), "TrophyRoadView/trophiesText",
// "TrophyRoadView/scrollRect" (its content, trackItemParent, is ".../scrollRect/Viewport/Content"), items
// by milestone ".../Content/<Milestone>" (the item is a button) with their fields "<Milestone>/goalText",
// "<Milestone>/nextGoal", "<Milestone>/collectedIcon", "<Milestone>/Card/collectableGroup/collectButton",
// ".../Card/collectableGroup/collectIconImage", ".../Card/notCollectableGroup/iconImage" (map rewards:
// "collectIconMapImage", "iconMapImage"), ".../Card/rewardText",
// "<Milestone>/progressBar/progressBarFillImage",
// "<Milestone>/progressBar/trophyPointer/Bubble/progressPointerText"; the fillers ".../Content/Empty".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/lobby/ui_screen.h"
#include "client/menus/map_preview_image.h"
#include "client/menus/scale_up_and_down.h"
#include "engine/app/tween.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/widgets.h"
#include "engine/ecs/asset_database.h"
#include "framework/data/proto_data.h"

namespace client {

// What the trophy road and the unlock pop-up reach outside themselves; empty hooks do nothing (no
// assets: map rewards show a plain card; no game data: the loader's current data).
struct TrophyRoadHooks {
  std::function<void()> RefreshMainMenu;
  std::function<void(const Foundry::Proto::TrophyRoadData& entry)> ShowUnlock;  // the unlock pop-up
  std::function<const lattice::AssetDatabase*()> Assets;
  std::function<const Foundry::Proto::ProtoData*()> GameData;
};

// A reward's picture and name: a character's first idle sprite and name, or a map's preview and display
// name.
struct RewardLook {
  bool IsMap = false;
  std::string Sprite;      // characters: the idle sprite
  std::string Scene;       // maps: the scene name
  std::string PreviewArt;  // maps: the level's preview art, empty when drawn from the map
  std::string Name;
};
RewardLook LookOfReward(const Foundry::Proto::TrophyRoadData& entry, const lattice::AssetDatabase* assets);

class TrophyRoadTrackItem : public lattice::app::ui::Button {
 public:
  static constexpr float WIDTH = 400;
  static constexpr float HEIGHT = 700;

  TrophyRoadTrackItem(lattice::app::TweenManager& tweens, int32_t milestone);

  void Setup(const RewardLook& icon, bool collectable, bool collected, int32_t milestone,
             int32_t currentProgress, int32_t maxProgress, bool isNextGoal, int32_t trophies);
  void Clicked();
  lattice::app::Signal<TrophyRoadTrackItem&> OnClicked;
  void OnClick(const lattice::app::ui::PointerEvent& event) override;  // the whole item is the button

  lattice::app::ui::Image* iconImage = nullptr;
  MapPreviewImage* iconMapImage = nullptr;  // iconImage's place for a map reward
  lattice::app::ui::Image* collectIconImage = nullptr;
  MapPreviewImage* collectIconMapImage = nullptr;
  lattice::app::ui::Node* collectedIcon = nullptr;
  lattice::app::ui::Node* collectableGroup = nullptr;
  lattice::app::ui::Node* notCollectableGroup = nullptr;
  lattice::app::ui::Image* progressBarFillImage = nullptr;
  lattice::app::ui::Image* progressBar = nullptr;
  lattice::app::ui::Node* nextGoal = nullptr;
  lattice::app::ui::Button* collectButton = nullptr;
  ScaleUpAndDown* collectPulse = nullptr;
  lattice::app::ui::Label* goalText = nullptr;
  lattice::app::ui::Label* rewardText = nullptr;
  lattice::app::ui::Label* progressPointerText = nullptr;
  lattice::app::ui::Node* trophyPointer = nullptr;
  lattice::app::ui::Image* card = nullptr;
  int32_t milestone = 0;

  // The pointer's x inside a bar of width w at fill f: centred on the fill's end.
  static float PointerX(float barWidth, float fill) { return barWidth * fill - barWidth / 2; }

 protected:
  void OnFrame(const lattice::app::FrameClock& clock) override;

 private:
  bool placePointer = false;  // on the next frame, once the bar has its width
  lattice::app::Subscription collectClick;
};

class TrophyRoadView : public UIScreen<TrophyRoadView> {
 public:
  static constexpr double FADE_IN_SECONDS = 0.4;
  static constexpr double FADE_OUT_SECONDS = 0.5;
  static constexpr float SCROLL_MARGIN = -800;
  static constexpr int EMPTY_ITEMS = 2;
  static constexpr float PORTRAIT_ZOOM = 1.3f;  // the track is larger on upright screens

  TrophyRoadView(lattice::app::TweenManager& tweens, TrophyRoadHooks hooks);

  void RefreshTrophyRoad(bool updatePosition);
  void Close();
  // Brings the scroll target into view now (a layout pass first); the show does it at its next paint.
  void ScrollToTarget(lattice::app::Painter& painter);

  lattice::app::ui::ScrollView* scrollRect = nullptr;
  lattice::app::ui::Node* trackItemParent = nullptr;
  lattice::app::ui::Label* trophiesText = nullptr;
  std::vector<TrophyRoadTrackItem*> trackItems;
  std::vector<lattice::app::ui::Node*> empties;
  TrophyRoadTrackItem* scrollTarget = nullptr;

  void OnShowScreen(bool first) override;
  void Paint(lattice::app::Painter& painter) override;

 protected:
  void OnFrame(const lattice::app::FrameClock& clock) override;

 private:
  void Arrange(bool portrait);
  void Collect(TrophyRoadTrackItem& item);
  const Foundry::Proto::ProtoData* Data() const;
  const lattice::AssetDatabase* Assets() const;

  lattice::app::TweenManager& tweens;
  TrophyRoadHooks hooks;
  std::vector<lattice::app::Subscription> itemClicks;
  bool scrollPending = false;
  lattice::app::ui::Node* trophyCount = nullptr;
  lattice::app::ui::Label* hint = nullptr;
  int arrangedFor = -1;  // 0 landscape, 1 portrait
};

}  // namespace client
