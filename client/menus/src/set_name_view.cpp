/*
 * Lets the player type or roll a name and stores it in the profile. Showing the screen loads the
 * current name, and OnFrame keeps the placeholder text in step with the field. Confirming checks
 * the text first: a problem is displayed and the screen stays open, while a good name is
 * normalized, saved and followed by Close.
 */
#include "client/menus/set_name_view.h"

#include "client/lobby/message_boxes.h"
#include "client/meta/player_model.h"
#include "client/meta/profile_save.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/theme.h"
#include "framework/services/effects/effects.h"

namespace client {

namespace ui = lattice::app::ui;

SetNameView::SetNameView(lattice::app::TweenManager& tweenManager, const ProfanityFilter& blocked,
                         uint32_t seed)
    : UIScreen<SetNameView>("SetNameView"), tweens(tweenManager), filter(blocked), random(seed) {
  const ui::Theme& theme = ui::CurrentTheme();
  Stretch();
  auto& backdrop = Emplace<ui::Image>("Backdrop", ui::ImageKind::Rectangle);
  backdrop.Stretch();
  backdrop.SetColor(lattice::app::Color::Hex(0x7FD4FF));
  auto& card = Emplace<ui::Image>("Card", ui::ImageKind::Panel);
  card.Place({0.5f, 0.5f}, {0, 0}, {1000, 760}, {0.5f, 0.5f});
  card.SetColor(theme.Panel);

  auto& title = Emplace<ui::Label>("Title");
  title.Place({0.5f, 0.5f}, {0, -330}, {900, 110}, {0.5f, 0});
  title.SetStyle(theme.TitleStyle());
  title.SetAlignment(ui::Alignment::Center);
  title.SetText("Choose your name");

  inputField = &Emplace<ui::TextInput>("inputField");
  inputField->Place({0.5f, 0.5f}, {-70, -110}, {700, 140}, {0.5f, 0});
  yourNameHereText = &Emplace<ui::Label>("yourNameHereText");
  yourNameHereText->Place({0.5f, 0.5f}, {-70, -110}, {660, 140}, {0.5f, 0});
  yourNameHereText->SetStyle({theme.BodyText, theme.TextMuted, lattice::app::FontFace::Body, 0, theme.Text});
  yourNameHereText->SetAlignment(ui::Alignment::Center);
  yourNameHereText->SetText("Your name here");
  // The placeholder is created after the input field and covers it, so it must let pointers
  // through for the field to be clicked.
  yourNameHereText->SetBlocksPointers(false);

  auto& dice = Emplace<ui::Button>("GenerateName", "?");
  dice.Place({0.5f, 0.5f}, {370, -110}, {140, 140}, {0.5f, 0});
  dice.SetColors(theme.WarningButton());
  Keep(dice.OnClicked.Subscribe([this] { GenerateName(); }));

  errorText = &Emplace<ui::Label>("errorText");
  errorText->Place({0.5f, 0.5f}, {0, 60}, {900, 90}, {0.5f, 0});
  errorText->SetStyle({theme.BodyText, theme.Danger, lattice::app::FontFace::Rounded, 0, theme.Text});
  errorText->SetAlignment(ui::Alignment::Center);

  auto& confirm = Emplace<ui::Button>("SetNameButton", "OK");
  confirm.Place({0.5f, 0.5f}, {0, 320}, {460, 150}, {0.5f, 1});
  confirm.SetColors(theme.PrimaryButton());
  Keep(confirm.OnClicked.Subscribe([this] { SetNameButtonClicked(); }));
}

// Uses one generator for the whole process, seeded on the first call. It is separate from the
// member generator, which starts from the constructor's seed and so repeats its sequence for the
// same seed.
std::string SetNameView::GetRandomName() {
  static std::mt19937 shared(std::random_device{}());
  return PlayerNames::GetRandomName(shared);
}

void SetNameView::GenerateName() {
  PlayUiClick();
  inputField->SetText(PlayerNames::GenerateName(random, inputField->Text(), filter));
}

void SetNameView::SetNameButtonClicked() {
  if (std::optional<std::string> problem = PlayerNames::Check(inputField->Text(), filter)) {
    errorText->SetText(*problem);
    return;
  }
  errorText->SetText("");
  // The check sees the raw text but the profile gets the normalized form, so the stored name can
  // differ from what was typed.
  PlayerModel::Instance().PlayerName = PlayerNames::Normalize(inputField->Text());
  SaveProfile("the new name");
  Close();
}

void SetNameView::Close() {
  PlayUiClick();
  // Ends a fade still running on this screen, so that two fades do not drive it at once.
  tweens.KillTarget(this);
  Foundry::Proto::UiFader::FadeOutSimple(tweens, *this, FADE_OUT_SECONDS).OnComplete([this] {
    HideScreenInstance();
  });
  // Runs without waiting for the fade, so the main menu can already be there while this screen
  // disappears. The hook may be empty.
  if (ShowMainMenu) ShowMainMenu();
}

void SetNameView::OnShowScreen(bool) {
  inputField->SetText(PlayerModel::Instance().PlayerName.value_or(""));
  errorText->SetText("");
  tweens.KillTarget(this);
  Foundry::Proto::UiFader::FadeInSimple(tweens, *this, FADE_IN_SECONDS);
}

void SetNameView::OnFrame(const lattice::app::FrameClock&) {
  yourNameHereText->SetActive(inputField->Text().empty());
}

}  // namespace client
