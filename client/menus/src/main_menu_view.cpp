/*
 * Runs the main menu: the trophy bar, the selected character and the buttons that lead to other
 * screens through hooks. Each time it is shown, OnShowScreen first decides whether the player
 * belongs here or must go to a match or the name screen, and only then does RefreshUI fill the
 * menu from the PlayerModel. Pulsing nodes loop endlessly, so RefreshUI stops and resets them
 * before it chooses what to show. OnFrame rearranges the layout when the canvas turns between
 * portrait and landscape.
 */
#include "client/menus/main_menu_view.h"

#include <algorithm>

#include "client/lobby/message_boxes.h"
#include "client/meta/game_settings.h"
#include "client/meta/player_model.h"
#include "engine/app/ui/canvas.h"
#include "engine/app/ui/theme.h"
#include "engine/app/ui/tweens.h"
#include "framework/data/proto_data.h"
#include "framework/services/audio/meta_audio_manager.h"

namespace client {

namespace ui = lattice::app::ui;
using lattice::app::Color;
using lattice::app::Vec2;

namespace {

void Run(const std::function<void()>& hook) {
  if (hook) hook();
}

bool Contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The anchor serves as the pivot too, so a position is measured inwards from that edge: anchor (1,
// 0) with (-60, 60) puts the button's top right corner 60 units in from the screen's.
ui::Button& AddButton(ui::Node& parent, std::string name, std::string_view caption,
                      const ui::ColorStates& colors, Vec2 anchor, Vec2 position, Vec2 size) {
  auto& button = parent.Emplace<ui::Button>(std::move(name), caption);
  button.Place(anchor, position, size, anchor);
  button.SetColors(colors);
  return button;
}

}  // namespace

MainMenuView::MainMenuView(lattice::app::TweenManager& tweenManager, MainMenuHooks menuHooks,
                           bool developmentBuild)
    : UIScreen<MainMenuView>("MainMenuView"),
      tweens(tweenManager),
      hooks(std::move(menuHooks)),
      development(developmentBuild) {
  const ui::Theme& theme = ui::CurrentTheme();
  StartEnabled = true;
  Stretch();
  scenery = std::make_unique<MeadowScenery>(*this);

  heroImage = &Emplace<ui::Image>("heroImage");
  heroImage->Place({0.5f, 0.5f}, {0, 20}, {420, 420}, {0.5f, 0.5f});
  heroImage->SetPreserveAspect(true);
  heroImage->SetRaycastTarget(false);

  // The trophy bar along the top, the button into the trophy road.
  auto& bar =
      AddButton(*this, "TrophyRoad", "", {theme.Panel, theme.Field, theme.FieldOutline, theme.Disabled},
                {0.5f, 0}, {0, 60}, {760, 130});
  Keep(bar.OnClicked.Subscribe([this] { TrophyRoadClicked(); }));
  // The track, its fill and the reward dot take no raycasts, so a click on them still reaches the
  // bar button.
  auto& track = bar.Emplace<ui::Image>("Track", ui::ImageKind::Panel);
  track.Place({0, 0.5f}, {140, 0}, {560, 56}, {0, 0.5f});
  track.SetColor(theme.Field);
  track.Look().Shadow = false;
  track.SetRaycastTarget(false);
  trophySlider = &track.Emplace<ui::Image>("trophySlider", ui::ImageKind::Panel);
  trophySlider->Stretch();
  trophySlider->SetColor(theme.Warning);
  trophySlider->Look().Shadow = false;
  trophySlider->SetRaycastTarget(false);
  trophiesText = &bar.Emplace<ui::Label>("trophiesText");
  trophiesText->Place({0, 0.5f}, {20, 0}, {120, 90}, {0, 0.5f});
  trophiesText->SetStyle(theme.TitleStyle());
  trophiesText->SetFontSize(theme.HeadingText);
  trophiesText->SetAlignment(ui::Alignment::Center);
  collectable = &bar.Emplace<ui::Image>("collectable", ui::ImageKind::Circle);
  collectable->Place({1, 0.5f}, {-10, 0}, {90, 90}, {0.5f, 0.5f});
  collectable->SetColor(theme.Danger);
  collectable->SetRaycastTarget(false);
  collectableText = &bar.Emplace<ui::Label>("collectableText");
  collectableText->Place({0.5f, 1}, {0, 10}, {600, 60}, {0.5f, 0});
  collectableText->SetStyle({theme.BodyText, theme.Danger, lattice::app::FontFace::Rounded, 0, theme.Text});
  collectableText->SetAlignment(ui::Alignment::Center);
  collectableText->SetText("Reward ready!");
  tutorialPointer = &bar.Emplace<ui::Label>("tutorialPointer");
  tutorialPointer->Place({0.5f, 1}, {0, 80}, {600, 70}, {0.5f, 0});
  // Held as a plain node because the rest of the class only toggles and moves it. The casts are
  // valid as long as it is created as a label above.
  static_cast<ui::Label*>(tutorialPointer)->SetStyle(theme.ButtonStyle());
  static_cast<ui::Label*>(tutorialPointer)->SetOutline(theme.TextOutline, theme.Text);
  static_cast<ui::Label*>(tutorialPointer)->SetAlignment(ui::Alignment::Center);
  static_cast<ui::Label*>(tutorialPointer)->SetText("Win trophies!");

  auto& play = AddButton(*this, "Play", "PLAY", theme.PrimaryButton(), {0.5f, 1}, {0, -90}, {560, 190});
  Keep(play.OnClicked.Subscribe([this] { PlayClicked(); }));
  play.Caption()->SetFontSize(theme.TitleText);
  auto& characters = AddButton(*this, "CharacterSelection", "Characters", theme.SecondaryButton(), {0, 1},
                               {60, -90}, {420, 160});
  Keep(characters.OnClicked.Subscribe([this] { CharacterSelectionClicked(); }));
  charactersButton = &characters;
  unseenCharacterNotif = &characters.Emplace<ui::Image>("unseenCharacterNotif", ui::ImageKind::Circle);
  unseenCharacterNotif->Place({1, 0}, {-10, 10}, {56, 56}, {0.5f, 0.5f});
  static_cast<ui::Image*>(unseenCharacterNotif)->SetColor(theme.Danger);
  // The badge overlaps the button's corner and must not swallow its clicks.
  unseenCharacterNotif->SetBlocksPointers(false);

  customButton = &AddButton(*this, "Custom", "Custom", theme.WarningButton(), {1, 0}, {-60, 60}, {300, 130});
  Keep(customButton->OnClicked.Subscribe([this] { CustomClicked(); }));
  cheatButton =
      &AddButton(*this, "CheatButton", "Cheats", theme.WarningButton(), {1, 0}, {-60, 210}, {300, 130});
  Keep(cheatButton->OnClicked.Subscribe([this] { CheatButtonClicked(); }));

  const ui::ColorStates soon{theme.Disabled, ui::Theme::Lighter(theme.Disabled), theme.FieldOutline,
                             theme.Disabled};
  // The names must match those the handlers pass to FindChild, because they dereference the result
  // without a check.
  struct Soon {
    const char* name;
    const char* caption;
    Vec2 anchor, position;
    void (MainMenuView::*handler)();
  } const soonButtons[] = {
      {"PartyButton", "Party", {0, 0.5f}, {60, -120}, &MainMenuView::PartyButtonClicked},
      {"MissionButton", "Missions", {0, 0.5f}, {60, 60}, &MainMenuView::MissionButtonClicked},
      {"EventsButton", "Events", {1, 0.5f}, {-60, -120}, &MainMenuView::EventsButtonClicked},
      {"RunPassButton", "Pass", {1, 0.5f}, {-60, 60}, &MainMenuView::RunPassButtonClicked},
  };
  for (const Soon& entry : soonButtons) {
    auto& button =
        AddButton(*this, entry.name, entry.caption, soon, entry.anchor, entry.position, {280, 140});
    // The member pointer is copied into the lambda, since the table is gone when the constructor
    // ends.
    Keep(button.OnClicked.Subscribe([this, handler = entry.handler] { (this->*handler)(); }));
  }
  floaterParent = &Emplace<ui::Node>("floaterParent");
  // Covers the whole view, so that an anchor and position taken from one of the view's own buttons
  // mean the same place in here. Pointers pass through to the buttons.
  floaterParent->Stretch();
  floaterParent->SetBlocksPointers(false);
}

// An upright phone: the developer buttons go under the trophy bar and the character button above PLAY,
// where a landscape screen has them beside it.
void MainMenuView::Compose(bool portrait) {
  scenery->Compose(portrait);
  // In portrait, the bar ends at 60 + 130 = 190 and the reward text under it at 260, so the column
  // starts at 300. The second button follows 20 units below the first: 300 + 130 + 20 = 450.
  customButton->Place({1, 0}, {-60, portrait ? 300.0f : 60.0f}, {300, 130}, {1, 0});
  cheatButton->Place({1, 0}, {-60, portrait ? 450.0f : 210.0f}, {300, 130}, {1, 0});
  if (portrait) {
    // PLAY reaches 90 + 190 = 280 units up from the bottom, which leaves a gap of 40.
    charactersButton->Place({0.5f, 1}, {0, -320}, {420, 160}, {0.5f, 1});
  } else {
    charactersButton->Place({0, 1}, {60, -90}, {420, 160}, {0, 1});
  }
}

void MainMenuView::OnFrame(const lattice::app::FrameClock&) {
  // The layout is touched only when the orientation differs from the one last composed. Without a
  // canvas there is nothing to compare yet.
  if (const ui::Canvas* canvas = GetCanvas(); canvas != nullptr && canvas->IsPortrait() != composedPortrait) {
    composedPortrait = canvas->IsPortrait();
    Compose(composedPortrait);
  }
}

void MainMenuView::OnShowScreen(bool) {
  customButton->SetActive(development);
  cheatButton->SetActive(development);
  Foundry::Proto::MetaAudioManager::Instance().PlayMetaMusic();
  const PlayerModel& profile = PlayerModel::Instance();
  // A missing name and an empty one count the same.
  const bool named = !profile.PlayerName.value_or("").empty();
  // A player fresh from the tutorial has no name, so the name screen comes first and the first
  // real match only once a name is set. Testing FirstMatchPlayed without `named` would skip that
  // screen.
  if (!profile.TutorialDone || (named && !profile.FirstMatchPlayed)) {
    Run(hooks.ShowSearching);  // the tutorial match, or the first real one
    HideScreenInstance();
  } else if (!named) {
    Run(hooks.ShowNameScreen);
    HideScreenInstance();
  } else {
    RefreshUI();
  }
}

void MainMenuView::ResetScreenToStartState(bool cascade) {
  // The base reset goes first, so that the refresh has the last word on what is visible.
  UIScreen<MainMenuView>::ResetScreenToStartState(cascade);
  RefreshUI();
}

// Stopping a tween leaves the node wherever the pulse had brought it, so scale and offset are put
// back by hand. Otherwise the next pulse would start from, and swing around, a wrong size or
// place.
void MainMenuView::KillPulses() {
  tweens.KillTarget(collectable);
  tweens.KillTarget(collectableText);
  tweens.KillTarget(tutorialPointer);
  collectable->SetLocalScale({1, 1});
  collectableText->SetLocalScale({1, 1});
  tutorialPointer->SetLocalOffset({0, 0});
}

// Can be called at any time and as often as needed: it hides the reward and pointer nodes first,
// then shows at most one of the two hints, the waiting reward or the tutorial pointer.
void MainMenuView::RefreshUI() {
  const PlayerModel& profile = PlayerModel::Instance();
  customButton->SetActive(development);
  cheatButton->SetActive(development);
  KillPulses();
  collectable->SetActive(false);
  collectableText->SetActive(false);
  tutorialPointer->SetActive(false);
  // With no selected character, an unknown one or one without idle sprites, the picture stays as
  // it was.
  if (profile.SelectedCharacter) {
    if (const auto* character = GameSettings::Instance().FindCharacter(*profile.SelectedCharacter);
        character != nullptr && !character->Idle.empty())
      heroImage->SetSprite(character->Idle.front().Name);
  }
  // The badge shows while at least one unlocked character is missing from the seen list, so
  // clearing that list lights it again for anyone who owns a character.
  unseenCharacterNotif->SetActive(std::any_of(
      profile.UnlockedCharacters.begin(), profile.UnlockedCharacters.end(), [&](const std::string& id) {
        return std::find(profile.SeenUnlockedCharacters.begin(), profile.SeenUnlockedCharacters.end(), id) ==
               profile.SeenUnlockedCharacters.end();
      }));

  const Foundry::Proto::ProtoData* data = Foundry::Proto::ProtoData::Instance();
  trophiesText->SetText(std::to_string(profile.Trophies));
  // The trophy count needs only the profile and is already set; the bar and the hints need the
  // road data.
  if (data == nullptr) return;
  const Foundry::Proto::TrophyRoadData* target = data->GetCurrentTrophyData(profile.Trophies);
  // Pointers and not copies, because the loop below recognises the target by its address. Sorting
  // them also leaves the shared data in its own order.
  std::vector<const Foundry::Proto::TrophyRoadData*> road;
  for (const auto& entry : data->TrophyRoadDatas)
    road.push_back(&entry);
  std::stable_sort(road.begin(), road.end(),
                   [](const auto* a, const auto* b) { return a->Milestone < b->Milestone; });
  // The milestone passed last, where the current stretch of the bar begins; the first stretch
  // begins at 0.
  int32_t previous = 0;
  for (const auto* entry : road) {
    // Walking upwards, the lowest reward that is ready but not collected wins over the progress
    // display: the bar is shown full and the search ends.
    if (Contains(profile.CollectableTrophyRoadMilestones, entry->Milestone) &&
        !Contains(profile.CollectedTrophyRoadMilestones, entry->Milestone)) {
      trophySlider->SetFillAmount(1);
      collectable->SetActive(true);
      collectableText->SetActive(true);
      // Yoyo grows and shrinks in turn, 0.75 seconds each way, until KillPulses stops it.
      ui::TweenScale(tweens, *collectable, {1.5f, 1.5f}, 0.75)
          .SetLoops(lattice::app::Tween::INFINITE_LOOPS, lattice::app::LoopMode::Yoyo);
      ui::TweenScale(tweens, *collectableText, {1.05f, 1.05f}, 0.75)
          .SetLoops(lattice::app::Tween::INFINITE_LOOPS, lattice::app::LoopMode::Yoyo);
      return;
    }
    if (entry == target) {
      // The bar shows progress within the stretch, not from zero. With 40 trophies between
      // milestones 30 and 60 it fills (40 - 30) / 30, about 0.33. A span of 0, as with a first
      // milestone at 0, counts as full and avoids the division.
      const int32_t span = entry->Milestone - previous;
      trophySlider->SetFillAmount(
          span <= 0 ? 1.0f
                    : std::clamp(static_cast<float>(profile.Trophies - previous) / static_cast<float>(span),
                                 0.0f, 1.0f));
      // Only beginners get the pointer, and only when no reward is waiting, since that case has
      // returned above.
      if (profile.Trophies < TUTORIAL_POINTER_BELOW) {
        tutorialPointer->SetActive(true);
        ui::TweenLocalOffset(tweens, *tutorialPointer, {0, -100}, 1.0)
            .SetLoops(lattice::app::Tween::INFINITE_LOOPS, lattice::app::LoopMode::Yoyo);
      }
      return;
    }
    previous = entry->Milestone;
  }
}

void MainMenuView::PlayClicked() {
  PlayUiClick();
  Run(hooks.ShowSearching);
}

void MainMenuView::CustomClicked() {
  // The custom and cheat buttons hide the menu after opening their screen; play, the trophy road
  // and the characters leave it showing here.
  PlayUiClick();
  Run(hooks.ShowRelayUI);
  HideScreenInstance();
}

void MainMenuView::TrophyRoadClicked() {
  PlayUiClick();
  Run(hooks.ShowTrophyRoad);
}

void MainMenuView::CharacterSelectionClicked() {
  PlayUiClick();
  Run(hooks.ShowCharacterSelection);
}

void MainMenuView::CheatButtonClicked() {
  PlayUiClick();
  Run(hooks.ShowCheats);
  HideScreenInstance();
}

void MainMenuView::PartyButtonClicked() {
  ShowNotYetFloater(*FindChild("PartyButton"), {-375, -69});
}
void MainMenuView::MissionButtonClicked() {
  ShowNotYetFloater(*FindChild("MissionButton"), {-375, -69});
}
void MainMenuView::EventsButtonClicked() {
  ShowNotYetFloater(*FindChild("EventsButton"), {-550, 0});
}
void MainMenuView::RunPassButtonClicked() {
  ShowNotYetFloater(*FindChild("RunPassButton"), {610, 0});
}

// The message sits at the button's own anchor, moved by `offset` from its position. For
// EventsButton that is (-60, -120) + (-550, 0), so it is centred 610 units in from the right edge.
void MainMenuView::ShowNotYetFloater(ui::Node& button, Vec2 offset) {
  const ui::Theme& theme = ui::CurrentTheme();
  auto& floater = floaterParent->Emplace<ui::Label>("NotYetFloater");
  floater.Place(button.Transform().AnchorMin, button.AnchoredPosition() + offset, {520, 90}, {0.5f, 0.5f});
  floater.SetStyle(theme.ButtonStyle());
  floater.SetOutline(theme.TextOutline, theme.Text);
  floater.SetAlignment(ui::Alignment::Center);
  floater.SetText("Coming soon!");
  // Starts invisible and lives 0.3 + 1.0 + 0.3 = 1.6 seconds. Each click makes its own label, so
  // several can be on screen together.
  floater.SetLocalScale({0, 0});
  lattice::app::Sequence seq = tweens.CreateSequence();
  seq.Append(ui::TweenScale(tweens, floater, {1, 1}, 0.3))
      .AppendInterval(1.0)
      .Append(ui::TweenScale(tweens, floater, {0, 0}, 0.3));
  // Holds a checked reference, because the label may be gone before the sequence completes.
  seq.OnComplete([ref = ui::NodeRef<>(&floater)] {
    if (ref) ref->Destroy();
  });
}

}  // namespace client
