/*
 * Builds a tutorial hint card from a caption, a strip of ground, a character and the control that
 * moves it, then starts an endless animation on those parts. The constructor creates the nodes
 * first and calls Play last, because Play moves them through the stored pointers. The chosen
 * TutoAnim decides the caption, the control's sprite, whether a knob exists and which tweens run.
 */
#include "client/match/tutorial_anim.h"

#include "engine/app/ui/theme.h"
#include "engine/app/ui/tweens.h"

namespace client {

namespace ui = lattice::app::ui;
using lattice::app::Color;
using lattice::app::Ease;
using lattice::app::Tween;
using lattice::app::Vec2;

TutorialAnimStarter::TutorialAnimStarter(std::string name, lattice::app::TweenManager& tweens, TutoAnim anim,
                                         std::string_view characterSprite)
    : ui::Image(std::move(name), ui::ImageKind::Panel), animationName(anim) {
  const ui::Theme& theme = ui::CurrentTheme();
  SetColor(Color::Hex(0xFFFFFF));
  Look().Radius = 40;
  SetRaycastTarget(false);
  auto& caption = Emplace<ui::Label>("Caption");
  caption.Place({0.5f, 1}, {0, -22}, {-40, 70}, {0.5f, 1});
  caption.SetAnchors({0, 1}, {1, 1});
  caption.SetStyle({theme.BodyText * 1.1f, theme.Text, lattice::app::FontFace::Rounded, 0, theme.Text});
  caption.SetAlignment(ui::Alignment::Center);
  caption.SetOverflow(ui::TextOverflow::ShrinkToFit);
  caption.SetText(CaptionOf(anim));
  caption.SetRaycastTarget(false);

  // The stage: a strip of ground, the character on it, and the control that moves it.
  auto& stage = Emplace<ui::Node>("Stage");
  stage.Stretch(20, 20, 20, 100);
  auto& floor = stage.Emplace<ui::Image>("Floor", ui::ImageKind::Panel);
  floor.Place({0.5f, 0.64f}, {0, 0}, {400, 22}, {0.5f, 0});
  floor.SetColor(Color::Hex(0x7BC96F));
  floor.Look().Radius = 13;
  floor.Look().Shadow = false;
  floor.SetRaycastTarget(false);
  character = &stage.Emplace<ui::Image>("Character");
  character->SetSprite(characterSprite);
  character->SetPreserveAspect(true);
  // Shares the floor's anchor at 0.64 of the stage's height. The floor hangs from its top edge and
  // the character stands on its bottom edge, so the 4 units down sink the feet slightly into the
  // ground.
  character->Place({0.5f, 0.64f}, {0, 4}, {100, 116}, {0.5f, 1});
  character->SetRaycastTarget(false);
  // Any other value, None included, gets the jump button and leaves knob null, so only the Move
  // branch of Play may use the knob.
  const bool move = anim == TutoAnim::TutorialAnim_Move;
  control = &stage.Emplace<ui::Image>("Control");
  control->SetSprite(move ? "ui/joystick_base" : "ui/jump_button");
  control->SetPreserveAspect(true);
  control->Place({0.5f, 1}, {0, 0}, {90, 90}, {0.5f, 1});
  if (move) control->SetColor(Color::Hex(0x5A6078));  // the light base would vanish on the white card
  control->SetRaycastTarget(false);
  if (move) {
    knob = &control->Emplace<ui::Image>("Knob");
    knob->SetSprite("ui/joystick_knob");
    knob->SetPreserveAspect(true);
    knob->Place({0.5f, 0.5f}, {0, 0}, {46, 46}, {0.5f, 0.5f});
    knob->SetRaycastTarget(false);
  }
  Play(tweens);
}

// None falls out of the switch and gives an empty caption.
std::string_view TutorialAnimStarter::CaptionOf(TutoAnim anim) {
  switch (anim) {
    case TutoAnim::TutorialAnim_Move:
      return "Move";
    case TutoAnim::TutorialAnim_SmallJump:
      return "Tap to jump";
    case TutoAnim::TutorialAnim_BigJump:
      return "Hold to jump higher";
    case TutoAnim::None:
      break;
  }
  return {};
}

void TutorialAnimStarter::Play(lattice::app::TweenManager& tweens) {
  playing = TutorialAnimState(animationName);
  if (playing.empty()) return;
  if (animationName == TutoAnim::TutorialAnim_Move) {
    // From the left end to the right end and back, the knob leaning the way the character runs.
    character->SetLocalOffset({-SWING, 0});
    knob->SetLocalOffset({-24, 0});
    ui::TweenLocalOffset(tweens, *character, {SWING, 0}, 1.1)
        .SetEase(Ease::SineInOut)
        .SetLoops(Tween::INFINITE_LOOPS, lattice::app::LoopMode::Yoyo)
        .SetUnscaled();
    // Same duration, ease and loop mode as the character's tween, which keeps the lean in step
    // with the run.
    ui::TweenLocalOffset(tweens, *knob, {24, 0}, 1.1)
        .SetEase(Ease::SineInOut)
        .SetLoops(Tween::INFINITE_LOOPS, lattice::app::LoopMode::Yoyo)
        .SetUnscaled();
    return;
  }
  // A press of the button (short for the small hop, held for the big one) and the jump it gives.
  const bool big = animationName == TutoAnim::TutorialAnim_BigJump;
  const double hold = big ? 0.55 : 0.12;
  const double rise = big ? 0.45 : 0.24;
  const float height = big ? BIG_HOP : SMALL_HOP;
  lattice::app::Sequence sequence = tweens.CreateSequence();
  sequence.AppendInterval(0.35);
  sequence.Append(ui::TweenScale(tweens, *control, {0.84f, 0.84f}, 0.08));
  sequence.Join(ui::TweenScale(tweens, *character, {1.12f, 0.86f}, 0.08));  // crouches as it pushes off
  // The 0.08 seconds of the press tween count as part of the hold: the small hop waits 0.04 more,
  // the big one 0.47. A hold below 0.08 would make this interval negative.
  sequence.AppendInterval(hold - 0.08);
  sequence.Append(ui::TweenScale(tweens, *control, {1, 1}, 0.1));
  sequence.Join(ui::TweenScale(tweens, *character, {0.92f, 1.1f}, 0.1));
  sequence.Join(ui::TweenLocalOffset(tweens, *character, {0, -height}, rise).SetEase(Ease::QuadOut));
  sequence.Append(ui::TweenScale(tweens, *character, {1, 1}, 0.1));
  sequence.Append(ui::TweenLocalOffset(tweens, *character, {0, 0}, rise).SetEase(Ease::QuadIn));
  sequence.Append(ui::TweenScale(tweens, *character, {1.1f, 0.9f}, 0.06));  // lands
  sequence.Append(ui::TweenScale(tweens, *character, {1, 1}, 0.1));
  sequence.AppendInterval(0.5);
  // Both scales are back at 1 and the offset at 0 by now, so the next round starts without a jump.
  sequence.SetLoops(Tween::INFINITE_LOOPS).SetUnscaled();
  // The loop has no end of its own, so it is tied to the card whose parts it moves.
  sequence.LinkTo(Liveness(), this);
}

}  // namespace client
