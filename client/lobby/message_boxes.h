// The two message boxes of the client.
//
// UIDialog: a lobby dialog with a headline, a text and an OK button. A second Show while one is visible
// is ignored (the first text and action stay); the remembered action runs when the dialog is hidden.
// Node names: "UIDialog", "UIDialog/Headline", "UIDialog/Text", "UIDialog/Ok".
//
// ErrorPopup: an error's title and message with a Close button. Showing fades it in over 0.3 s; Close
// plays the click, fades out over 0.5 s, then runs OnClose, raises OnClosing and hides the pop-up.
// Node names: "ErrorPopup", "ErrorPopup/titleText", "ErrorPopup/messageText", "ErrorPopup/Close".
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "client/lobby/ui_screen.h"
#include "engine/app/subscription.h"
#include "engine/app/tween.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/widgets.h"

namespace client {

// The click every menu button, close and confirm plays; the app points it at its audio (none in tests).
void PlayUiClick();
void SetUiClickSound(std::function<void()> play);

class UIDialog : public UIScreen<UIDialog> {
 public:
  UIDialog();
  static void Show(std::string_view headline, std::string_view text, std::function<void()> action = {});

  lattice::app::ui::Label* Headline = nullptr;
  lattice::app::ui::Label* Text = nullptr;

  void OnHideScreen(bool first) override;

 private:
  std::function<void()> _onHideDialogAction;
};

class ErrorPopup : public UIScreen<ErrorPopup> {
 public:
  static constexpr double FADE_IN_SECONDS = 0.3;
  static constexpr double FADE_OUT_SECONDS = 0.5;

  explicit ErrorPopup(lattice::app::TweenManager& tweens);
  static void Setup(std::string_view title, std::string_view message, std::function<void()> onClose = {});
  // Bound to the pop-up's button.
  void Close();

  lattice::app::ui::Label* titleText = nullptr;
  lattice::app::ui::Label* messageText = nullptr;
  std::function<void()> OnClose;
  lattice::app::Signal<> OnClosing;

  void OnShowScreen(bool first) override;

 private:
  lattice::app::TweenManager& tweens;
  lattice::app::ui::Node* card = nullptr;
  bool closing = false;
};

}  // namespace client
