// TutorialAnimStarter: a tutorial hint card that plays its animation from the moment it is created, in a
// loop until it goes:
//   "TutorialAnim_Move"      the joystick's knob swings left and right and the character runs along;
//   "TutorialAnim_SmallJump" a tap on the jump button and a small hop;
//   "TutorialAnim_BigJump"   the jump button held and a high jump.
// None plays nothing. The tutorial overlay places the cards; the animations are tweens on the card's
// parts, on unscaled time (the countdown may run with the game paused).
// Node names: "<card>", "<card>/Caption", "<card>/Stage/Floor", "<card>/Stage/Character",
// "<card>/Stage/Control", "<card>/Stage/Control/Knob".
#pragma once

#include <string>
#include <string_view>

#include "client/match/match_hud.h"
#include "engine/app/tween.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/label.h"

namespace client {

class TutorialAnimStarter : public lattice::app::ui::Image {
 public:
  // `character` is the sprite the card shows jumping and running.
  TutorialAnimStarter(std::string name, lattice::app::TweenManager& tweens, TutoAnim animationName,
                      std::string_view character);

  TutoAnim AnimationName() const { return animationName; }
  // The animator state playing; empty for None.
  std::string_view PlayingState() const { return playing; }
  static std::string_view CaptionOf(TutoAnim anim);

  lattice::app::ui::Image* Character() const { return character; }
  lattice::app::ui::Image* Control() const { return control; }
  lattice::app::ui::Image* Knob() const { return knob; }

  static constexpr float SWING = 130;     // reference units the character runs each way
  static constexpr float SMALL_HOP = 45;  // reference units
  static constexpr float BIG_HOP = 105;

 private:
  void Play(lattice::app::TweenManager& tweens);

  TutoAnim animationName;
  std::string_view playing;
  lattice::app::ui::Image* character = nullptr;
  lattice::app::ui::Image* control = nullptr;
  lattice::app::ui::Image* knob = nullptr;
};

}  // namespace client
