/*
 * Provides two modal boxes, a plain dialog and an error popup that fades, plus the click sound
 * they share. Both are single-instance screens filled through static functions that do nothing
 * when the instance is missing. The dialog runs its action whenever it is hidden, while the popup
 * runs its callback at the end of the fade-out and then hides itself.
 */
#include "client/lobby/message_boxes.h"

#include <spdlog/spdlog.h>

#include "engine/app/ui/image.h"
#include "engine/app/ui/theme.h"
#include "framework/services/effects/effects.h"

namespace client {

namespace ui = lattice::app::ui;
using lattice::app::Vec2;

namespace {

// Held inside a function so that it exists on first use, whatever the start-up order.
std::function<void()>& ClickSound() {
  static std::function<void()> play;
  return play;
}

// A dimmed backdrop over the whole screen (it also keeps presses from reaching what is under it) and a
// rounded card in the middle; returns the card.
ui::Node& BuildCard(ui::Node& screen, Vec2 size) {
  const ui::Theme& theme = ui::CurrentTheme();
  screen.Stretch();
  auto& dim = screen.Emplace<ui::Image>("Dim", ui::ImageKind::Rectangle);
  dim.Stretch();
  dim.SetColor(theme.Dim);
  auto& card = screen.Emplace<ui::Image>("Card", ui::ImageKind::Panel);
  card.Place({0.5f, 0.5f}, {0, 0}, size, {0.5f, 0.5f});
  card.SetColor(theme.Panel);
  return card;
}

// A centred line of text over the card, `y` reference units from the screen's middle (its top edge).
ui::Label& AddText(ui::Node& screen, std::string name, float y, float height, float size,
                   lattice::app::FontFace face) {
  const ui::Theme& theme = ui::CurrentTheme();
  auto& label = screen.Emplace<ui::Label>(std::move(name));
  label.Place({0.5f, 0.5f}, {0, y}, {960, height}, {0.5f, 0});
  label.SetStyle({size, theme.Text, face, 0, theme.Text});
  label.SetAlignment(ui::Alignment::Center);
  label.SetOverflow(ui::TextOverflow::Wrap);
  return label;
}

// A button whose bottom edge is `y` reference units below the screen's middle.
ui::Button& AddButton(ui::Node& screen, std::string name, std::string_view caption, lattice::app::Color color,
                      float y) {
  const ui::Theme& theme = ui::CurrentTheme();
  auto& button = screen.Emplace<ui::Button>(std::move(name), caption);
  button.Place({0.5f, 0.5f}, {0, y}, {420, 132}, {0.5f, 1});
  button.SetColors({color, ui::Theme::Lighter(color), ui::Theme::Darker(color), theme.Disabled});
  return button;
}

}  // namespace

void PlayUiClick() {
  // Silent until a sound has been set.
  if (ClickSound()) ClickSound()();
}

void SetUiClickSound(std::function<void()> play) {
  ClickSound() = std::move(play);
}

UIDialog::UIDialog() : UIScreen<UIDialog>("UIDialog") {
  const ui::Theme& theme = ui::CurrentTheme();
  // Offsets count from the middle of the card: the text ends at -120 + 230 = 110, the button spans
  // 118 to 250, and the card ends at 310.
  BuildCard(*this, {1000, 620});
  Headline = &AddText(*this, "Headline", -250, 110, theme.HeadingText, lattice::app::FontFace::Rounded);
  Text = &AddText(*this, "Text", -120, 230, theme.BodyText, lattice::app::FontFace::Body);
  auto& ok = AddButton(*this, "Ok", "OK", theme.Primary, 250);
  Keep(ok.OnClicked.Subscribe([] {
    PlayUiClick();
    HideScreen();
  }));
}

void UIDialog::Show(std::string_view headline, std::string_view text, std::function<void()> action) {
  UIDialog* dialog = Instance();
  // A refused dialog's action is dropped: it is neither stored nor run.
  if (dialog == nullptr || dialog->IsScreenInstanceVisible()) return;  // the first dialog stays
  spdlog::info("UIDialog: '{}'", text);
  dialog->Headline->SetText(headline);
  dialog->Text->SetText(text);
  ShowScreen();
  dialog->_onHideDialogAction = std::move(action);
}

void UIDialog::OnHideScreen(bool) {
  // The action is taken out before it runs, so it runs once, and a new one stored meanwhile isn't
  // wiped.
  if (auto action = std::exchange(_onHideDialogAction, {})) action();
}

ErrorPopup::ErrorPopup(lattice::app::TweenManager& manager)
    : UIScreen<ErrorPopup>("ErrorPopup"), tweens(manager) {
  const ui::Theme& theme = ui::CurrentTheme();
  card = &BuildCard(*this, {1000, 640});
  titleText = &AddText(*this, "titleText", -250, 110, theme.HeadingText, lattice::app::FontFace::Rounded);
  titleText->SetColor(theme.Danger);
  messageText = &AddText(*this, "messageText", -120, 230, theme.BodyText, lattice::app::FontFace::Body);
  auto& close = AddButton(*this, "Close", "Close", theme.Secondary, 260);
  Keep(close.OnClicked.Subscribe([this] { Close(); }));
}

// Fills the popup without showing it. An earlier callback that hasn't run yet is replaced, not
// called.
void ErrorPopup::Setup(std::string_view title, std::string_view message, std::function<void()> onClose) {
  ErrorPopup* popup = Instance();
  if (popup == nullptr) return;
  popup->titleText->SetText(title);
  popup->messageText->SetText(message);
  popup->OnClose = std::move(onClose);
}

void ErrorPopup::OnShowScreen(bool) {
  closing = false;
  SetBlocksPointers(true);
  // A fade-out still running from the last close would hide the popup again when it completes.
  tweens.KillTarget(this);
  Foundry::Proto::UiFader::FadeInSimple(tweens, *this, FADE_IN_SECONDS);
}

void ErrorPopup::Close() {
  if (closing) return;  // a second press during the fade must not run the close twice
  // Stays set until the popup is shown again.
  closing = true;
  PlayUiClick();
  tweens.KillTarget(this);
  Foundry::Proto::UiFader::FadeOutSimple(tweens, *this, FADE_OUT_SECONDS).OnComplete([this] {
    // The callback comes first, then the listeners, then the hiding, so both still find the popup
    // on screen.
    if (auto onClose = std::exchange(OnClose, {})) onClose();
    OnClosing.Emit();
    HideScreenInstance();
  });
}

}  // namespace client
