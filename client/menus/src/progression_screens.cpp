/*
 * Creates the trophy road, character selection and unlock screens under one parent and joins them
 * through callbacks, so the main menu and the trophy road open other screens without holding them.
 * Instances are looked up when a callback runs, and a null one is skipped.
 */
#include "client/menus/progression_screens.h"

#include "client/menus/character_selection_view.h"
#include "client/menus/trophy_road_view.h"
#include "client/menus/unlock_view.h"

namespace client {

void RefreshMainMenu() {
  if (MainMenuView* menu = MainMenuView::Instance()) menu->RefreshUI();
}

void AddProgressionScreens(lattice::app::ui::Node& parent, lattice::app::TweenManager& tweens,
                           std::function<const lattice::AssetDatabase*()> assets, MainMenuHooks& menuHooks) {
  TrophyRoadHooks road;
  road.RefreshMainMenu = RefreshMainMenu;
  // Copied here because the same function is moved into UnlockView further down.
  road.Assets = assets;
  road.ShowUnlock = [](const Foundry::Proto::TrophyRoadData& entry) {
    if (UnlockView* unlock = UnlockView::Instance()) {
      unlock->Setup(entry);
      UnlockView::ShowScreen();
    }
  };
  TrophyRoadView::Create(parent, tweens, std::move(road));
  CharacterSelectionView::Create(parent, tweens, RefreshMainMenu);
  UnlockView::Create(parent, tweens, std::move(assets));
  menuHooks.ShowTrophyRoad = [] { TrophyRoadView::ShowScreen(); };
  menuHooks.ShowCharacterSelection = [] { CharacterSelectionView::ShowScreen(); };
}

}  // namespace client
