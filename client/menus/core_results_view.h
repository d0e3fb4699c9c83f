// CoreResultsView: the results screen after a real match. StartShow shows the rank, then awards and
// saves the position's trophies, then offers the proceed button (waits on scaled time). The end of the
// tutorial match shows nothing: it marks the tutorial done and shows the main menu. Finished() (the
// proceed button) flies the won trophies into the main menu's trophy bar, shows the menu, ends the match
// and fades out; it acts on the first click only (the button is disabled at once, so a second click
// during the fade cannot fly and shut down twice).
//
// FloaterManager: the icons that fly on unscaled time, a scatter around the start and then, one after
// another, to the target, with the arrival sound.
//
// Node names: "CoreResultsView", ".../rankGroup", ".../rankGroup/rankText", ".../trophiesGroup",
// ".../trophiesGroup/trophiesText", ".../heroImage", ".../proceedButton"; "FloaterManager".
#pragma once

#include <functional>
#include <random>

#include "client/lobby/ui_screen.h"
#include "engine/app/tween.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/widgets.h"
#include "framework/data/proto_data.h"

namespace client {

class FloaterManager : public lattice::app::ui::Node {
 public:
  explicit FloaterManager(lattice::app::TweenManager& tweens, uint32_t seed = 1);
  ~FloaterManager() override;
  static FloaterManager* Instance();

  // Positions are in this node's reference units. `delay`: seconds between departures to the target.
  void FlyItems(lattice::app::Vec2 startPosition, lattice::app::Vec2 targetPosition, std::string_view icon,
                int amount, std::function<void()> floaterArrived, std::function<void()> allFloatersArrived,
                double delay);

 private:
  lattice::app::TweenManager& tweens;
  std::mt19937 random;
};

// What the results screen reaches outside itself; empty hooks do nothing.
struct ResultsHooks {
  std::function<void()> StopSpectations;
  std::function<void()> HideRelayUI;
  std::function<void()> ShowMainMenu;
  std::function<void()> RefreshMainMenu;
  std::function<void(float fill, int32_t trophies)> SetTrophyBar;  // the main menu's bar and text
  std::function<lattice::app::Vec2()> TrophyBarPosition;
  std::function<void()> ShutdownSimulations;
  std::function<void()> CloseAllCoreViews;
  std::function<const Foundry::Proto::ProtoData*()> GameData;  // the loader's current data when empty
};

class CoreResultsView : public UIScreen<CoreResultsView> {
 public:
  static constexpr double FADE_OUT_SECONDS = 0.5;

  CoreResultsView(lattice::app::TweenManager& tweens, ResultsHooks hooks);

  void StartShow(uint64_t entityRef, int position);
  void Finished();

  lattice::app::ui::Node* rankGroup = nullptr;
  lattice::app::ui::Label* rankText = nullptr;
  lattice::app::ui::Node* trophiesGroup = nullptr;
  lattice::app::ui::Label* trophiesText = nullptr;
  lattice::app::ui::Node* trophyFloaterStart = nullptr;
  lattice::app::ui::Node* sliderGroup = nullptr;
  lattice::app::ui::Button* proceedButton = nullptr;
  lattice::app::ui::Image* heroImage = nullptr;
  std::string trophyIcon = "ui/icons/trophy";

  int position = -99;
  uint64_t entityRef = 0;
  int32_t trophyAmount = 0;

 private:
  void Appear(lattice::app::ui::Node& node);
  const Foundry::Proto::ProtoData* Data() const;

  lattice::app::TweenManager& tweens;
  ResultsHooks hooks;
};

}  // namespace client
