/*
 * Shows the matchmaking screen and drives one QuickMatch search while it is up. OnShowScreen
 * creates the search through the hooks and wires its callbacks, OnFrame advances it, and Refresh
 * copies its titles into the labels. The search answers through those callbacks, which show an
 * error, fade back to the main menu or hand over to the game. The closing flag, shared by Close
 * and OnHideScreen, keeps the way out from running twice.
 */
#include "client/lobby/searching_players_view.h"

#include <spdlog/spdlog.h>

#include <cmath>

#include "client/lobby/message_boxes.h"
#include "client/meta/game_settings.h"
#include "client/meta/player_model.h"
#include "engine/app/ui/canvas.h"
#include "engine/app/ui/theme.h"
#include "framework/services/effects/effects.h"

namespace client {

namespace ui = lattice::app::ui;
using lattice::app::Color;
using lattice::app::Vec2;

namespace {

// Labels start centred, wrapping and ignored by raycasts; callers override this afterwards, as the
// constructor does for tipBody.
ui::Label& AddLabel(ui::Node& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size,
                    const lattice::app::TextStyle& style) {
  auto& label = parent.Emplace<ui::Label>(std::move(name));
  label.Place(anchor, position, size, anchor);
  label.SetStyle(style);
  label.SetAlignment(ui::Alignment::Center);
  label.SetOverflow(ui::TextOverflow::Wrap);
  label.SetRaycastTarget(false);
  return label;
}

}  // namespace

SearchingPlayersView::SearchingPlayersView(lattice::app::TweenManager& manager, SearchingHooks searchHooks)
    : UIScreen<SearchingPlayersView>("SearchingPlayersView"), tweens(manager), hooks(std::move(searchHooks)) {
  const ui::Theme& theme = ui::CurrentTheme();
  Stretch();
  SetBlocksPointers(true);
  scenery = std::make_unique<MeadowScenery>(*this);

  // One column in the middle of the screen (landscape and portrait alike), the button below it.
  auto& column = Emplace<ui::Node>("Column");
  columnNode = &column;
  // The blocks inside are placed by fixed offsets from the column's top: heading texts 0 to 175,
  // card 190 to 600, tip 620 to 750, goal 768 to 832, all within the height of 840. Making one
  // taller means moving those below it.
  column.Place({0.5f, 0.5f}, {0, -80}, {1000, 840}, {0.5f, 0.5f});
  column.SetBlocksPointers(false);
  const Color outlineBlue = Color::Hex(0x2B6CB0);

  // What the match is, above the card (after the tutorial only).
  topTexts = &column.Emplace<ui::Node>("topTexts");
  topTexts->Place({0.5f, 0}, {0, 0}, {1000, 175}, {0.5f, 0});
  topTexts->SetBlocksPointers(false);
  auto& heading =
      AddLabel(*topTexts, "Heading", {0.5f, 0}, {0, 0}, {1000, 110},
               {theme.TitleText, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  heading.SetOutline(theme.TextOutline * 2, outlineBlue);
  heading.SetText("QUICK MATCH");
  auto& subheading =
      AddLabel(*topTexts, "Subheading", {0.5f, 0}, {0, 112}, {1000, 60},
               {theme.BodyText, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  subheading.SetOutline(theme.TextOutline, outlineBlue);
  subheading.SetText("Up to 20 players - bots fill the empty places");

  auto& panel = column.Emplace<ui::Image>("Card", ui::ImageKind::Panel);
  panel.Place({0.5f, 0}, {0, 190}, {960, 410}, {0.5f, 0});
  panel.SetColor(theme.Panel);
  card = &panel;
  titleText = &AddLabel(panel, "titleText", {0.5f, 0}, {0, 28}, {900, 84}, theme.TitleStyle());
  titleText->SetFontSize(theme.HeadingText);
  // Takes the same rectangle as titleText; Refresh keeps exactly one of the two active.
  tutorialTitleText =
      &AddLabel(panel, "tutorialTitleText", {0.5f, 0}, {0, 28}, {900, 84}, theme.TitleStyle());
  tutorialTitleText->SetFontSize(theme.HeadingText);
  heroImage = &panel.Emplace<ui::Image>("heroImage");
  heroImage->Place({0.5f, 1}, {0, -50}, {250, 250}, {0.5f, 1});
  heroImage->SetPreserveAspect(true);
  heroImage->SetRaycastTarget(false);

  auto& tip = column.Emplace<ui::Image>("Tip", ui::ImageKind::Panel);
  tip.Place({0.5f, 0}, {0, 620}, {960, 130}, {0.5f, 0});
  tip.SetColor(Color::Hex(0xFFF4D6));
  tip.SetRaycastTarget(false);
  tipTitle = &AddLabel(tip, "tipTitle", {0, 0.5f}, {30, 0}, {140, 80},
                       {theme.ButtonText, theme.Warning, lattice::app::FontFace::Rounded, 0, theme.Text});
  tipTitle->SetOutline(theme.TextOutline, Color::Hex(0xB36B00));
  tipBody = &AddLabel(tip, "tipBody", {0, 0.5f}, {180, 0}, {750, 110}, theme.BodyStyle());
  tipBody->SetAlignment(ui::Alignment::Left);
  tipBody->SetOverflow(ui::TextOverflow::ShrinkToFit);

  bottomTexts = &column.Emplace<ui::Node>("bottomTexts");
  bottomTexts->Place({0.5f, 0}, {0, 768}, {1000, 64}, {0.5f, 0});
  bottomTexts->SetBlocksPointers(false);
  auto& goal = AddLabel(*bottomTexts, "Goal", {0.5f, 0.5f}, {0, 0}, {1000, 64},
                        {theme.BodyText, theme.TextOnColor, lattice::app::FontFace::Rounded, 0, theme.Text});
  goal.SetOutline(theme.TextOutline, Color::Hex(0x3D7A35));
  goal.SetText("Be the last one standing to win trophies!");

  auto& disconnect = Emplace<ui::Button>("Disconnect", "Cancel");
  disconnect.Place({0.5f, 1}, {0, -34}, {440, 150}, {0.5f, 1});
  disconnect.SetColors(theme.WarningButton());
  Keep(disconnect.OnClicked.Subscribe([this] { OnDisconnectClicked(); }));

  tipTexts = {
      "Hold jump a little longer to jump higher.",
      "Dash through the air to cross wide gaps.",
      "Push the players next to you off their line!",
      "Only the first players over the line qualify in a race.",
      "In elimination rounds, dodge the hazards and keep moving.",
      "Collect trophies to unlock new characters and maps.",
  };
}

void SearchingPlayersView::OnShowScreen(bool) {
  closing = false;
  shownSeconds = 0;
  // Stops a fade-out left over from the last Close, whose completion would hide the screen that is
  // now being shown.
  tweens.KillTarget(this);
  Foundry::Proto::UiFader::FadeInSimple(tweens, *this, FADE_IN_SECONDS);
  tipTitle->SetText("TIP:");
  // On an empty list size() - 1 would wrap around to the largest size_t and the pick would index
  // out of range.
  if (!tipTexts.empty()) {
    std::uniform_int_distribution<size_t> pick(0, tipTexts.size() - 1);
    tipBody->SetText(tipTexts[pick(random)]);
  }
  const PlayerModel& profile = PlayerModel::Instance();
  if (profile.SelectedCharacter) {
    // A missing picture is only logged, so the search below still starts.
    try {
      heroImage->SetSprite(GameSettings::Instance().GetIdleImage(*profile.SelectedCharacter).Name);
    } catch (const std::exception& problem) {
      spdlog::warn("searching screen: no picture of '{}': {}", *profile.SelectedCharacter, problem.what());
    }
  }
  // The old session is shut down before a new search is made. The assignment then replaces the
  // search kept from the previous show.
  if (hooks.ShutDownSession) hooks.ShutDownSession();
  search = hooks.MakeQuickMatch ? hooks.MakeQuickMatch() : nullptr;
  if (search) {
    // The callbacks are set before Begin, so anything the search reports while starting already
    // has a receiver.
    search->OnMatchMusic = hooks.MatchMusic;
    search->OnError = [this](const QuickMatchError& error) { ShowError(error); };
    search->OnClosed = [this] { Close(); };
    search->OnMatchStarting = [this] {
      if (hooks.HideMainMenu) hooks.HideMainMenu();
      if (hooks.MatchStarting) hooks.MatchStarting(*search);
    };
    // Entering a match bypasses Close: there is no fade-out and the main menu is not shown.
    search->OnEnterMatch = [this] {
      HideScreenInstance();
      if (hooks.ShowGame) hooks.ShowGame();
    };
    search->Begin();
  }
  Refresh();
}

void SearchingPlayersView::OnHideScreen(bool) {
  // A search that is still under way ends with the screen; a closed or entered one has let go of the
  // relay client already and stays until the next show replaces it (it may be calling us right now).
  if (search && search->CurrentPhase() != QuickMatch::Phase::Closed &&
      search->CurrentPhase() != QuickMatch::Phase::InMatch) {
    // Set before AbortSearch, which ends in OnClosed and so in Close. With the flag up Close
    // returns at once; otherwise it would start a fade-out and bring up the main menu after the
    // screen was hidden for another reason.
    closing = true;
    search->AbortSearch();
  }
}

void SearchingPlayersView::Refresh() {
  // The visibility is settled before the test for a search, so the right labels show even when no
  // search could be made.
  const bool tutorialDone = PlayerModel::Instance().TutorialDone;
  topTexts->SetActive(tutorialDone);
  bottomTexts->SetActive(tutorialDone);
  tutorialTitleText->SetActive(!tutorialDone);
  titleText->SetActive(tutorialDone);
  if (!search) return;
  titleText->SetText(search->Title());
  tutorialTitleText->SetText(search->TutorialTitle());
}

void SearchingPlayersView::Compose(bool portrait) {
  // An upright phone has room above and below the column: lift it, raise the hills, and keep the
  // clouds beside the column out of its way.
  columnNode->SetAnchoredPosition({0, portrait ? -150.0f : -80.0f});
  scenery->Compose(portrait);
}

void SearchingPlayersView::OnFrame(const lattice::app::FrameClock& clock) {
  // The layout is redone only when the orientation differs from the one last composed, not on each
  // frame.
  if (const ui::Canvas* canvas = GetCanvas(); canvas != nullptr && canvas->IsPortrait() != composedPortrait) {
    composedPortrait = canvas->IsPortrait();
    Compose(composedPortrait);
  }
  shownSeconds += clock.UnscaledDeltaTime();
  // The character bobs gently while the search goes on.
  heroImage->SetLocalOffset({0, static_cast<float>(-12 * std::abs(std::sin(shownSeconds * 3.0)))});
  if (!search) return;
  search->Update(clock.UnscaledDeltaTime());
  // Update can run the callbacks above, so search is tested again before its titles are read.
  if (search) Refresh();
}

// The dialog's callback aborts the whole search, while the popup's only dismisses the error. Both
// look at search when they run, not when the message opens, so they act on whichever search is
// held by then.
void SearchingPlayersView::ShowError(const QuickMatchError& error) {
  if (!error.DialogText.empty()) {
    UIDialog::Show(error.DialogHeadline, error.DialogText, [this] {
      if (search) search->AbortSearch();
    });
  }
  ErrorPopup::Setup(error.Title, error.Message, [this] {
    if (search) search->DismissError();
  });
  ErrorPopup::ShowScreen();
}

void SearchingPlayersView::OnDisconnectClicked() {
  if (search) {
    search->AbortSearch();  // closes through OnClosed
  } else {
    // Without a search no OnClosed will arrive, so the screen has to close itself.
    Close();
  }
}

void SearchingPlayersView::OnCoreGameEntered() {
  if (search) search->OnCoreGameEntered();
}

void SearchingPlayersView::Close() {
  if (closing) return;
  // Raised before search->Close(), so that an OnClosed fired from inside that call comes back here
  // and returns at once instead of starting a second fade. OnShowScreen lowers it again.
  closing = true;
  if (search && search->CurrentPhase() != QuickMatch::Phase::Closed) search->Close();
  PlayUiClick();
  // Ends a fade-in that may still be running, so that two fades do not work on the screen
  // together.
  tweens.KillTarget(this);
  // The screen is hidden and the main menu shown only once the fade has finished. If the screen is
  // shown again before that, the KillTarget in OnShowScreen cancels this step.
  Foundry::Proto::UiFader::FadeOutSimple(tweens, *this, FADE_OUT_SECONDS).OnComplete([this] {
    HideScreenInstance();
    if (hooks.ShowMainMenu) hooks.ShowMainMenu();
  });
}

}  // namespace client
