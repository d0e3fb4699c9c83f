// SetNameView: the name screen. The dice button puts a random name in the field (never a blocked word,
// never the name already there); the confirm button checks the field (empty, only white space, a
// blocked word: each with its message), stores the trimmed name cut to 28 code points through the
// durable save and closes. Closing fades out and shows the main menu at once.
//
// Node names: "SetNameView", "SetNameView/inputField", "SetNameView/errorText",
// "SetNameView/yourNameHereText", "SetNameView/GenerateName" (the dice), "SetNameView/SetNameButton".
#pragma once

#include <functional>
#include <random>

#include "client/lobby/ui_screen.h"
#include "client/meta/player_names.h"
#include "engine/app/tween.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/widgets.h"

namespace client {

class SetNameView : public UIScreen<SetNameView> {
 public:
  static constexpr double FADE_IN_SECONDS = 0.3;
  static constexpr double FADE_OUT_SECONDS = 0.5;

  SetNameView(lattice::app::TweenManager& tweens, const ProfanityFilter& filter, uint32_t seed);

  void GenerateName();
  void SetNameButtonClicked();
  void Close();
  static std::string GetRandomName();

  lattice::app::ui::TextInput* inputField = nullptr;
  lattice::app::ui::Label* errorText = nullptr;
  lattice::app::ui::Label* yourNameHereText = nullptr;
  // Shows the main menu; the app points it at the menu's screen.
  std::function<void()> ShowMainMenu;

  void OnShowScreen(bool first) override;
  void OnFrame(const lattice::app::FrameClock& clock) override;

 private:
  lattice::app::TweenManager& tweens;
  const ProfanityFilter& filter;
  std::mt19937 random;
};

}  // namespace client
