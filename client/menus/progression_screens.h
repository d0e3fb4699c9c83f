// The trophy road, its unlock pop-up and the character screen, made together and wired to one another
// and to the main menu: AddProgressionScreens creates them (hidden) under `parent` and points the main
// menu's trophy road and character buttons at them. Call it before creating the MainMenuView with the
// same hooks. `assets`: the content's asset database, where map rewards find their maps.
#pragma once

#include <functional>

#include "client/menus/main_menu_view.h"
#include "engine/app/tween.h"
#include "engine/app/ui/node.h"
#include "engine/ecs/asset_database.h"

namespace client {

void AddProgressionScreens(lattice::app::ui::Node& parent, lattice::app::TweenManager& tweens,
                           std::function<const lattice::AssetDatabase*()> assets, MainMenuHooks& menuHooks);

// The main menu's RefreshUI, when a main menu lives.
void RefreshMainMenu();

}  // namespace client
