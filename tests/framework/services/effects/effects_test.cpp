/*
 * Checks interface effects by stepping their time by hand: fades, a pop-in, a button press and
 * anchors that follow the safe area. The tween tests share a canvas and a TweenManager whose
 * Update takes game time first and real time second, which lets a test advance one without the
 * other. They look at the state an effect sets at once, then at the state after steps that pass
 * its duration. The safe-area tests use no tweens; one calls the calculation directly and the
 * other goes through a canvas update.
 */
#include "framework/services/effects/effects.h"

#include <gtest/gtest.h>

#include "engine/app/ui/canvas.h"
#include "engine/app/ui/widgets.h"

namespace Foundry::Proto {
namespace {

using lattice::app::Vec2;

struct EffectsFixture : ::testing::Test {
  lattice::app::ui::Canvas canvas;
  // Declared after the canvas and so destroyed before the widgets it animates.
  TweenManager tweens;
};

TEST_F(EffectsFixture, FadeInSlidesUpFromBelowWhileTheSimpleFadesNeverMove) {
  auto& panel = canvas.Emplace<ui::Image>("Panel");
  bool done = false;
  UiFader::FadeIn(tweens, panel, 0.4).OnComplete([&] { done = true; });
  EXPECT_FLOAT_EQ(panel.Opacity(), 0);
  EXPECT_EQ(panel.LocalOffset(), (Vec2{0, UiFader::SLIDE}));
  tweens.Update(0.2, 0.2);
  EXPECT_GT(panel.LocalOffset().Y, 0);
  EXPECT_LT(panel.LocalOffset().Y, UiFader::SLIDE);
  // Brings the total to 0.41 s, just past the 0.4 s of the fade.
  tweens.Update(0.21, 0.21);
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(panel.Opacity(), 1);
  EXPECT_EQ(panel.LocalOffset(), (Vec2{0, 0}));

  UiFader::FadeOutSimple(tweens, panel, 0.3);
  tweens.Update(0.15, 0.15);
  EXPECT_EQ(panel.LocalOffset(), (Vec2{0, 0}));
  tweens.Update(0.2, 0.2);
  EXPECT_FLOAT_EQ(panel.Opacity(), 0);

  UiFader::FadeOut(tweens, panel, 0.3);
  tweens.Update(0.31, 0.31);
  EXPECT_EQ(panel.LocalOffset(), (Vec2{0, UiFader::SLIDE}));
}

TEST_F(EffectsFixture, AppearAnimationPopsInAfterItsDelayOnGameTime) {
  auto& badge = canvas.Emplace<ui::Image>("Badge");
  // Inactive while the component is added, so that the activation below is what starts the
  // animation.
  badge.SetActive(false);
  badge.AddComponent<AppearAnimation>(tweens, 0.5, 0.25);
  badge.SetActive(true);
  EXPECT_EQ(badge.LocalScale(), (Vec2{0, 0}));
  // One real second exceeds the delay and the duration together, 0.75 s, so an effect on real time
  // would be finished here.
  tweens.Update(0, 1.0);  // real time passes, game time does not
  EXPECT_EQ(badge.LocalScale(), (Vec2{0, 0}));
  tweens.Update(0.5, 0.5);
  tweens.Update(0.3, 0.3);
  EXPECT_EQ(badge.LocalScale(), (Vec2{1, 1}));
}

TEST_F(EffectsFixture, APressedButtonShrinksOnRealTimeAndReturnsToItsOriginalScale) {
  auto& button = canvas.Emplace<ui::Button>("Play", "Play");
  button.SetLocalScale({2, 2});
  auto& feedback = button.AddComponent<PressedButtonTransition>(tweens);
  const ui::PointerEvent press{};
  // The second round would start from a wrong scale if the press took the current scale as the
  // original. Pressed means 0.9 of the original: 2 becomes 1.8.
  for (int round = 0; round < 2; ++round) {
    feedback.OnPointerDown(press);
    tweens.Update(0, 0.2);  // unscaled: runs in a paused game
    EXPECT_NEAR(button.LocalScale().X, 1.8f, 1e-5);
    feedback.OnPointerUp(press);
    tweens.Update(0, 0.2);
    EXPECT_NEAR(button.LocalScale().X, 2.0f, 1e-5) << "round " << round;  // the original, not the shrunk one
  }
  button.SetInteractable(false);
  feedback.OnPointerDown(press);
  tweens.Update(0, 0.2);
  EXPECT_NEAR(button.LocalScale().X, 2.0f, 1e-5);
}

TEST(SetCanvasSafeArea, AnchorsFollowTheSafeAreaOnTheAxesItConformsTo) {
  struct Case {
    lattice::app::Rect Area;
    Vec2 Screen;
    bool ConformX, ConformY, Valid;
    Vec2 Min, Max;
  };
  // The area is x, y, width and height, so its right edge is (100 + 880) / 1080. An axis that does
  // not conform spans 0 to 1. A negative origin or a screen side of zero is invalid.
  const Case cases[] = {
      {{100, 50, 880, 2200}, {1080, 2340}, true, false, true, {100.0f / 1080, 0}, {980.0f / 1080, 1}},
      {{100, 50, 880, 2200},
       {1080, 2340},
       true,
       true,
       true,
       {100.0f / 1080, 50.0f / 2340},
       {980.0f / 1080, 2250.0f / 2340}},
      {{0, 0, 1920, 1080}, {1920, 1080}, true, true, true, {0, 0}, {1, 1}},
      {{-10, 0, 100, 100}, {1920, 1080}, true, true, false, {}, {}},
      {{0, 0, 100, 100}, {0, 1080}, true, true, false, {}, {}},
  };
  for (const Case& c : cases) {
    Vec2 min, max;
    const bool valid = SetCanvasSafeArea::AnchorsFor(c.Area, c.Screen, c.ConformX, c.ConformY, &min, &max);
    EXPECT_EQ(valid, c.Valid);
    if (!valid) continue;
    EXPECT_NEAR(min.X, c.Min.X, 1e-6);
    EXPECT_NEAR(min.Y, c.Min.Y, 1e-6);
    EXPECT_NEAR(max.X, c.Max.X, 1e-6);
    EXPECT_NEAR(max.Y, c.Max.Y, 1e-6);
  }
}

TEST(SetCanvasSafeArea, APanelFollowsTheCanvasSafeAreaWhenItChanges) {
  lattice::app::ui::Canvas canvas;
  canvas.SetScreenSize({2340, 1080});
  canvas.SetPlatformSafeArea({120, 0, 2100, 1080});
  auto& panel = canvas.Emplace<ui::Node>("Safe");
  panel.AddComponent<SetCanvasSafeArea>();
  // The anchors are brought up to date by the canvas update, not by setting the area.
  canvas.Update(lattice::app::FrameClock{});
  EXPECT_NEAR(panel.Transform().AnchorMin.X, 120.0f / 2340, 1e-6);
  EXPECT_NEAR(panel.Transform().AnchorMax.X, 2220.0f / 2340, 1e-6);
  canvas.SetPlatformSafeArea({0, 0, 2340, 1080});
  canvas.Update(lattice::app::FrameClock{});
  EXPECT_NEAR(panel.Transform().AnchorMin.X, 0, 1e-6);
}

}  // namespace
}  // namespace Foundry::Proto
