// The tutorial cards: each plays its animator state from creation and really moves (on unscaled time).
#include <gtest/gtest.h>

#include <algorithm>

#include "client/match/tutorial_anim.h"
#include "engine/app/ui/canvas.h"

namespace client {
namespace {

TEST(TutorialAnimStarter, EachCardPlaysItsStateAndMovesItsCharacter) {
  struct Case {
    TutoAnim Anim;
    std::string_view State;
    float MinSwing, MaxSwing;  // how far the character goes left-right / up, reference units
    float MinHop, MaxHop;
  };
  const Case cases[] = {
      {TutoAnim::None, "", 0, 0, 0, 0},
      {TutoAnim::TutorialAnim_Move, "TutorialAnim_Move", 2 * TutorialAnimStarter::SWING - 1,
       2 * TutorialAnimStarter::SWING + 1, 0, 0},
      {TutoAnim::TutorialAnim_SmallJump, "TutorialAnim_SmallJump", 0, 0, TutorialAnimStarter::SMALL_HOP - 1,
       TutorialAnimStarter::SMALL_HOP + 1},
      {TutoAnim::TutorialAnim_BigJump, "TutorialAnim_BigJump", 0, 0, TutorialAnimStarter::BIG_HOP - 1,
       TutorialAnimStarter::BIG_HOP + 1},
  };
  for (const Case& c : cases) {
    lattice::app::TweenManager tweens;
    lattice::app::ui::Canvas canvas("Canvas");
    auto& card = canvas.Emplace<TutorialAnimStarter>("Card", tweens, c.Anim, "characters/RedBlob/Idle/0");
    EXPECT_EQ(card.PlayingState(), c.State);
    lattice::app::FrameClock clock;
    clock.SetTimeScale(0);  // a paused game: the cards go on
    float left = 0, right = 0, top = 0;
    for (int frame = 0; frame < 4 * 60; ++frame) {
      clock.Advance(1.0 / 60);
      tweens.Update(clock);
      const lattice::app::Vec2 at = card.Character()->LocalOffset();
      left = std::min(left, at.X);
      right = std::max(right, at.X);
      top = std::min(top, at.Y);  // up is negative
    }
    EXPECT_GE(right - left, c.MinSwing) << c.State;
    EXPECT_LE(right - left, c.MaxSwing) << c.State;
    EXPECT_GE(-top, c.MinHop) << c.State;
    EXPECT_LE(-top, c.MaxHop) << c.State;
    EXPECT_EQ(card.Knob() != nullptr, c.Anim == TutoAnim::TutorialAnim_Move) << c.State;
    tweens.KillAll();
  }
}

}  // namespace
}  // namespace client
