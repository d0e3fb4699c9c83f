// CheatView: the developer cheats of development builds, one button each. Every cheat acts on the live
// profile; after each the collectable milestones are recomputed, the profile goes through the durable
// save and the main menu refreshes.
//
// Node names: "CheatView", "CheatView/Buttons/<label>" (each a CheatButton), "CheatView/Close".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/lobby/ui_screen.h"
#include "engine/app/subscription.h"
#include "engine/app/ui/widgets.h"

namespace client {

// What the cheats reach outside the profile; empty hooks do nothing.
struct CheatHooks {
  std::function<void()> ShowNameScreen;
  std::function<void()> ShowMainMenu;
  std::function<void()> RefreshMainMenu;
};

struct Cheat {
  std::string Label;
  std::function<void()> Run;
};

class CheatView : public UIScreen<CheatView> {
 public:
  explicit CheatView(CheatHooks hooks);

  // The nine cheats, in their order on the screen.
  static std::vector<Cheat> Cheats(const CheatHooks& hooks);
  void Close();

  // Delete every preference key and start a new profile. ClearPlayerNoTutorial then marks the tutorial
  // and the first match played, SkipTutorial only marks them; each saves. (The client restarts from its
  // start-up scene after the resets: the caller's part.)
  static void ClearPlayer();
  static void ClearPlayerNoTutorial();
  static void SkipTutorial();

 private:
  CheatHooks hooks;
};

}  // namespace client
