// The screens between maps, drawn from RoundRules' state (round_rules.h): GameStartCountdownView (3-2-1-GO
// over the world), MapSelectionView (the roulette of map pictures), QualifiedView with a QualifiedItem per
// decided participant, RoundOverView (the qualified, eliminated and round-over banners, the exit button
// and the spectating label) and CoreTutorialView. RoundTransitions owns the rules and the screens, hears
// the SimEvent hub and refreshes the screens every frame.
//
// Node names: "GameStartCountdownView/{MapName,Countdown,Hint}", "MapSelectionView/Card/{Picture,MapName}",
// "QualifiedView/{Remaining/Text,List}", "QualifiedView/List/Item<n>/{Picture,Name,Qualified,Eliminated}",
// "RoundOverView/{Qualified,Eliminated,RoundOver}/Text", "RoundOverView/{Exit,Spectating}",
// "CoreTutorialView/Panel/Text".
#pragma once

#include <map>
#include <memory>

#include "client/lobby/ui_screen.h"
#include "client/match/round_rules.h"
#include "client/match/sim_event_hub.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/widgets.h"

namespace lattice {
class AssetDatabase;
}

namespace client {

// A map's picture drawn from its own geometry: the family's sky and hills, the ground boxes fitted in.
class MapPreview : public lattice::app::ui::Node {
 public:
  explicit MapPreview(std::string name = "Picture") : Node(std::move(name)) { SetRaycastTarget(false); }
  void SetMap(const lattice::MapAsset* shown, const lattice::AssetDatabase* assets);
  void Paint(lattice::app::Painter& painter) override;

 private:
  const lattice::MapAsset* map = nullptr;
  const lattice::AssetDatabase* database = nullptr;
};

class GameStartCountdownView : public UIScreen<GameStartCountdownView> {
 public:
  GameStartCountdownView();
  void Refresh(const CountdownState& state, lattice::app::TweenManager& tweens);

  lattice::app::ui::Label *countdownText = nullptr, *mapNameText = nullptr, *hintText = nullptr;

 private:
  std::string shownText;
};

class MapSelectionView : public UIScreen<MapSelectionView> {
 public:
  MapSelectionView();
  void Refresh(const RouletteState& state, const lattice::AssetDatabase* assets,
               lattice::app::TweenManager& tweens);

  lattice::app::ui::Node* card = nullptr;
  MapPreview* mapImage = nullptr;
  lattice::app::ui::Label* mapNameText = nullptr;

 private:
  uint32_t shownPicture = 0;
  bool shownFinal = false;
};

class QualifiedItem : public lattice::app::ui::Image {
 public:
  explicit QualifiedItem(const QualifiedEntry& entry);

  lattice::app::ui::Image* characterImage = nullptr;
  lattice::app::ui::Label* playerName = nullptr;
  lattice::app::ui::Image *qualifiedMark = nullptr, *eliminatedMark = nullptr;
  lattice::EntityHandle EntityRef;
  int PlayerPosition = 0;
};

class QualifiedView : public UIScreen<QualifiedView> {
 public:
  QualifiedView();
  void Refresh(const QualifiedState& state);

  lattice::app::ui::Node* remainingLabel = nullptr;
  lattice::app::ui::Label* remainingText = nullptr;
  lattice::app::ui::Node* entriesParent = nullptr;  // the list's container ("Parent")

 private:
  std::map<uint64_t, QualifiedItem*> items;  // by entry id
};

class RoundOverView : public UIScreen<RoundOverView> {
 public:
  explicit RoundOverView(std::function<void()> exit);
  void Refresh(const RoundOverState& state);

  lattice::app::ui::Image *qualified = nullptr, *eliminated = nullptr, *roundOver = nullptr;
  lattice::app::ui::Label *qualifiedText = nullptr, *eliminatedText = nullptr, *roundOverText = nullptr;
  lattice::app::ui::Button* exitButtonObject = nullptr;
  lattice::app::ui::Image* spectatingObject = nullptr;
};

class CoreTutorialView : public UIScreen<CoreTutorialView> {
 public:
  CoreTutorialView();
};

// The rules plus their screens under `parent`, fed by the hub for as long as this object lives.
class RoundTransitions {
 public:
  RoundTransitions(lattice::app::ui::Node& parent, lattice::app::TweenManager& tweens, SimEventHub& hub,
                   RoundHooks hooks, uint32_t seed = 1);
  ~RoundTransitions();
  RoundTransitions(const RoundTransitions&) = delete;
  RoundTransitions& operator=(const RoundTransitions&) = delete;

  RoundRules& Rules() { return rules; }
  // A session was attached to the hub: the match is entered (its own event is raised as the session is
  // made, before anyone can hear it).
  void OnSessionStarted() { rules.OnCoreGameEntered(); }
  // The entity the camera should follow now: the spectated one, else `local`.
  lattice::EntityHandle CameraEntity(lattice::EntityHandle local) const;
  // Every rendered frame, after the session advanced: the rules' clock, then the screens.
  void Update(float seconds);

 private:
  lattice::app::TweenManager& tweens;
  RoundHooks hooks;
  RoundRules rules;
  std::vector<lattice::app::Subscription> subscriptions;
};

}  // namespace client
