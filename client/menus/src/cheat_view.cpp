/*
 * Builds a grid of developer buttons that change the player profile directly. Cheats returns label
 * and action pairs, and the constructor turns each into a button whose click runs the action,
 * recomputes the collectable milestones, saves the profile and refreshes the main menu, in that
 * order. ClearPlayer replaces the profile instance, so the click handler asks for
 * PlayerModel::Instance() again after the action has run.
 */
#include "client/menus/cheat_view.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "client/lobby/message_boxes.h"
#include "client/meta/game_settings.h"
#include "client/meta/player_model.h"
#include "client/meta/profile_save.h"
#include "engine/app/preference_store.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/layout.h"
#include "engine/app/ui/theme.h"

namespace client {

namespace ui = lattice::app::ui;

namespace {

bool Has(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

void Run(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

// ShowNameScreen is captured by value, so the hooks passed in need not outlive the call.
std::vector<Cheat> CheatView::Cheats(const CheatHooks& hooks) {
  return {
      {"Add 10 trophies", [] { PlayerModel::Instance().Trophies += 10; }},
      {"Add 100 trophies", [] { PlayerModel::Instance().Trophies += 100; }},
      {"Remove 100 trophies", [] { PlayerModel::Instance().Trophies -= 100; }},
      {"Unlock 3 Characters",
       [] {
         PlayerModel& profile = PlayerModel::Instance();
         // Counts new unlocks only. With a and b owned out of a to f, this adds c, d and e; with
         // fewer than three left it adds what remains.
         int appended = 0;
         for (const auto& character : GameSettings::Instance().PlayerAnimationSettings) {
           if (appended == 3) break;
           if (Has(profile.UnlockedCharacters, character.Id)) continue;
           profile.UnlockedCharacters.push_back(character.Id);
           ++appended;
         }
       }},
      {"Lock All Except One Characters",
       [] {
         PlayerModel& profile = PlayerModel::Instance();
         // at(0) throws when the settings list no character, so at least one is required.
         profile.UnlockedCharacters = {GameSettings::Instance().PlayerAnimationSettings.at(0).Id};
         profile.SeenUnlockedCharacters.clear();
       }},
      {"Unsee All Characters", [] { PlayerModel::Instance().SeenUnlockedCharacters.clear(); }},
      {"Change Name", [show = hooks.ShowNameScreen] { Run(show); }},
      {"Undo Tutorial", [] { PlayerModel::Instance().TutorialDone = false; }},
      {"Clear Player", [] { ClearPlayer(); }},
  };
}

CheatView::CheatView(CheatHooks cheatHooks) : UIScreen<CheatView>("CheatView"), hooks(std::move(cheatHooks)) {
  const ui::Theme& theme = ui::CurrentTheme();
  Stretch();
  auto& backdrop = Emplace<ui::Image>("Backdrop", ui::ImageKind::Rectangle);
  backdrop.Stretch();
  backdrop.SetColor(lattice::app::Color::Hex(0x2B2D42));
  auto& buttons = Emplace<ui::Node>("Buttons");
  buttons.Place({0.5f, 0.5f}, {0, -40}, {1000, 1100}, {0.5f, 0.5f});
  auto& grid = buttons.SetLayoutGroup<ui::GridLayoutGroup>();
  grid.CellSize = {480, 140};
  grid.CellSpacing = {30, 24};
  // Two 480 wide cells and a 30 gap take 990 of the 1000 units. Six rows take 6 * 140 + 5 * 24 =
  // 960 of 1100, so more than twelve cheats would overflow.
  grid.Fit = ui::GridLayoutGroup::Constraint::FixedColumnCount;
  grid.Count = 2;
  for (Cheat& cheat : Cheats(hooks)) {
    auto& button = buttons.Emplace<ui::Button>(cheat.Label, cheat.Label);
    button.SetColors(theme.SecondaryButton());
    if (button.Caption() != nullptr) button.Caption()->SetFontSize(theme.MinText + 4);
    Keep(button.OnClicked.Subscribe([this, run = std::move(cheat.Run)] {
      run();
      PlayerModel::Instance().SetCollectableMileStones();
      SaveProfile("the cheat");
      Run(hooks.RefreshMainMenu);
    }));
  }
  auto& close = Emplace<ui::Button>("Close", "Close");
  close.Place({0.5f, 1}, {0, -60}, {420, 140}, {0.5f, 1});
  close.SetColors(theme.WarningButton());
  Keep(close.OnClicked.Subscribe([this] { Close(); }));
}

void CheatView::Close() {
  PlayUiClick();
  HideScreenInstance();
  Run(hooks.ShowMainMenu);
}

void CheatView::ClearPlayer() {
  lattice::PreferenceStore& store = lattice::PreferenceStore::Current();
  store.DeleteAll();
  // Flushed at once: a restart must not bring the old profile back.
  std::string problem;
  // A failed write is logged and the reset goes on, so the profile in memory is replaced either
  // way.
  if (!store.Save(&problem))
    spdlog::error("cheats: the cleared preferences could not be written: {}", problem);
  PlayerModel::ClearInstance();
  PlayerModel::Load();
}

// The skip comes second, since flags set first would be lost with the old profile.
void CheatView::ClearPlayerNoTutorial() {
  ClearPlayer();
  SkipTutorial();
}

// Sets both flags because the main menu sends a named player to the match search while either is
// false.
void CheatView::SkipTutorial() {
  PlayerModel& profile = PlayerModel::Instance();
  profile.TutorialDone = true;
  profile.FirstMatchPlayed = true;
  SaveProfile("the skipped tutorial");
}

}  // namespace client
