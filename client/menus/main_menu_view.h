// MainMenuView: the menu between matches. Showing it routes a player through the first-time flow
// (tutorial match, then the name screen, then the first real match); otherwise it stays and shows the
// selected character, the trophy bar towards the current milestone (or full with a pulsing marker when a
// reward waits on the trophy road), the tutorial pointer below 20 trophies and the marker of characters
// not yet seen on the character screen. Running pulses are killed before a refresh starts them again.
//
// Node names: "MainMenuView", its fields ("MainMenuView/trophySlider", ".../trophiesText",
// ".../collectable", ".../collectableText", ".../heroImage", ".../tutorialPointer",
// ".../unseenCharacterNotif") and its buttons ("MainMenuView/Play", "/TrophyRoad", "/CharacterSelection",
// "/Custom", "/CheatButton", "/PartyButton", "/MissionButton", "/EventsButton", "/RunPassButton").
#pragma once

#include <functional>
#include <memory>

#include "client/lobby/meadow_scenery.h"
#include "client/lobby/ui_screen.h"
#include "engine/app/tween.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/widgets.h"

namespace client {

// Where the menu's buttons and routes lead; empty hooks do nothing.
struct MainMenuHooks {
  std::function<void()> ShowSearching;  // the searching screen: tutorial, first or next match
  std::function<void()> ShowNameScreen;
  std::function<void()> ShowTrophyRoad;
  std::function<void()> ShowCharacterSelection;
  std::function<void()> ShowCheats;
  std::function<void()> ShowRelayUI;
};

class MainMenuView : public UIScreen<MainMenuView> {
 public:
  static constexpr int32_t TUTORIAL_POINTER_BELOW = 20;

  MainMenuView(lattice::app::TweenManager& tweens, MainMenuHooks hooks, bool developmentBuild);

  void RefreshUI();
  void PlayClicked();
  void CustomClicked();
  void TrophyRoadClicked();
  void CharacterSelectionClicked();
  void CheatButtonClicked();
  void PartyButtonClicked();
  void MissionButtonClicked();
  void EventsButtonClicked();
  void RunPassButtonClicked();

  lattice::app::ui::Label* trophiesText = nullptr;
  lattice::app::ui::Image* trophySlider = nullptr;
  lattice::app::ui::Image* collectable = nullptr;
  lattice::app::ui::Label* collectableText = nullptr;
  lattice::app::ui::Image* heroImage = nullptr;
  lattice::app::ui::Button* customButton = nullptr;
  lattice::app::ui::Button* cheatButton = nullptr;
  lattice::app::ui::Node* tutorialPointer = nullptr;
  lattice::app::ui::Node* unseenCharacterNotif = nullptr;
  lattice::app::ui::Node* floaterParent = nullptr;

  void OnShowScreen(bool first) override;
  void ResetScreenToStartState(bool cascade) override;

 protected:
  void OnFrame(const lattice::app::FrameClock& clock) override;

 private:
  void Compose(bool portrait);
  void ShowNotYetFloater(lattice::app::ui::Node& button, lattice::app::Vec2 offset);
  void KillPulses();

  lattice::app::TweenManager& tweens;
  MainMenuHooks hooks;
  bool development;
  std::unique_ptr<MeadowScenery> scenery;
  lattice::app::ui::Button* charactersButton = nullptr;
  bool composedPortrait = false;
};

}  // namespace client
