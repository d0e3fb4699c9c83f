// Interface effects shared by every screen: panel fades, a pop-in for objects that appear, press
// feedback for buttons, a recursive layout refresh, scrolling an item into view, and a panel that keeps
// inside the device's safe area. Durations and offsets here are the effects' own; easing of opacity and
// scale is the tween library's default (linear) unless stated.
#pragma once

#include <string>

#include "engine/app/tween.h"
#include "engine/app/ui/canvas.h"
#include "engine/app/ui/node.h"
#include "engine/app/ui/widgets.h"

namespace Foundry::Proto {

using lattice::app::Tween;
using lattice::app::TweenManager;
using lattice::app::Vec2;
namespace ui = lattice::app::ui;

// The fades return the opacity tween, to which callers attach their completion (typically hiding).
// The plain fades also slide the panel: up from 1000 units below on opening, down by 1000 on closing.
class UiFader {
 public:
  static constexpr float SLIDE = 1000;  // reference units

  static Tween FadeIn(TweenManager& tweens, ui::Node& target, double fadeTime);
  static Tween FadeInSimple(TweenManager& tweens, ui::Node& target, double fadeTime);
  static Tween FadeOut(TweenManager& tweens, ui::Node& target, double fadeTime);
  static Tween FadeOutSimple(TweenManager& tweens, ui::Node& target, double fadeTime);
};

// Each time its node is switched on: scale 0, then (after appearDelay of game time) to 1 over
// appearDuration.
class AppearAnimation : public ui::Component {
 public:
  explicit AppearAnimation(TweenManager& manager, double delay = 0, double duration = 1)
      : appearDelay(delay), appearDuration(duration), tweens(manager) {}
  double appearDelay;
  double appearDuration;
  void OnEnable() override;

 private:
  TweenManager& tweens;
};

// Press feedback on a button: shrinks the target to pressScalePercent of its original scale on pointer
// down and back on pointer up, on unscaled time; a non-interactable button does not react.
class PressedButtonTransition : public ui::Component {
 public:
  explicit PressedButtonTransition(TweenManager& manager, ui::Node* target = nullptr)
      : targetToScale(target), tweens(manager) {}
  ui::Node* targetToScale;  // the node to scale; the component's own when null
  float pressScalePercent = 90;
  double pressAnimationTime = 0.1;
  double unpressAnimationTime = 0.1;
  Vec2 originalScale;  // zero until the first press

  void OnPointerDown(const ui::PointerEvent& event) override;
  void OnPointerUp(const ui::PointerEvent& event) override;

 private:
  bool Refuses() const;
  ui::Node& Target() const { return targetToScale != nullptr ? *targetToScale : Owner(); }
  TweenManager& tweens;
};

class LayoutRefresher {
 public:
  // Children first (depth first, in child order), then the node's own layout group and fitter.
  static void RefreshDynamicLayoutsRecursively(ui::Node* rect, lattice::app::Painter& painter);
};

class UiScrollRectExtensions {
 public:
  // The sum of the local positions of `target` and its parents up to, not including, `ancestor`.
  static Vec2 LocalPositionWithinAncestor(const ui::Node& ancestor, const ui::Node& target);
  static void EnsureScrollVisibleHorizontal(ui::ScrollView& scrollRect, const ui::Node& target, float margin,
                                            lattice::app::Painter& painter);
  static void EnsureScrollVisibleVertical(ui::ScrollView& scrollRect, const ui::Node& target, float margin,
                                          lattice::app::Painter& painter);
};

// Keeps a full-screen panel inside the safe area: its anchors follow the area (per axis, ConformX/Y),
// refreshed every frame and applied only when the area, the screen size or the orientation changed.
class SetCanvasSafeArea : public ui::Component {
 public:
  bool ConformX = true;
  bool ConformY = true;
  bool Logging = false;

  void OnFrame(const lattice::app::FrameClock& clock) override;
  void Refresh();
  // The anchors for an area (x, y, w, h; y from the top) on a W x H screen; false when they would not be
  // valid (W or H not positive, a fraction below zero).
  static bool AnchorsFor(lattice::app::Rect area, Vec2 screen, bool conformX, bool conformY, Vec2* min,
                         Vec2* max);

 private:
  void Apply(lattice::app::Rect area, Vec2 screen);
  lattice::app::Rect lastSafeArea;
  Vec2 lastScreen;
  bool lastPortrait = false;
  bool applied = false;
};

}  // namespace Foundry::Proto
