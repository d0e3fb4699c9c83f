/*
 * Adds five operations to the registry it is given. Those that change the profile do so first and
 * then ask Reloader for a reload, so the start-up sequence reads the changed profile. The
 * callbacks capture nothing, so they hold no pointer into an app that may be gone when an entry is
 * chosen.
 */
#include "client/app/debug_menu_items.h"

#include "client/app/reloader.h"
#include "client/menus/cheat_view.h"
#include "framework/services/debug/hud_profiler.h"

namespace client {

using Foundry::Proto::DebugMenuAttribute;

void RegisterGameDebugMenuItems(Foundry::Proto::DebugMenuRegistry& registry) {
  registry.AddOperation(DebugMenuAttribute("Clear Player", true), "CheatView", "ClearPlayer", [] {
    CheatView::ClearPlayer();
    Reloader::Reload();
  });
  registry.AddOperation(DebugMenuAttribute("Clear Player No Tutorial", true), "CheatView",
                        "ClearPlayerNoTutorial", [] {
                          CheatView::ClearPlayerNoTutorial();
                          Reloader::Reload();
                        });
  registry.AddOperation(DebugMenuAttribute("SkipTutorial", true), "CheatView", "SkipTutorial", [] {
    CheatView::SkipTutorial();
    Reloader::Reload();
  });
  registry.AddOperation(DebugMenuAttribute("Reload", true), "DebugMenuItems", "Reload",
                        [] { Reloader::Reload(); });
  // This entry flips the overlay and leaves the profile alone, so it asks for no reload.
  registry.AddOperation(DebugMenuAttribute("Game/Profiler HUD", true), "HudProfiler", "ToggleProfilerHud",
                        [] { Foundry::Proto::HudProfiler::ToggleProfilerHud(); });
}

}  // namespace client
