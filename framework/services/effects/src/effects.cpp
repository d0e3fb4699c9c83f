/*
 * Implements the interface effects on top of the tween library and the canvas layout. The animated
 * ones put the node into its start state at once and leave the rest to tweens, which run on after
 * the call returns. The scroll helpers force a layout first, because they compute from positions
 * and sizes that may be out of date. The safe-area component polls its canvas and rewrites the
 * panel's anchors when something changed.
 */
#include "framework/services/effects/effects.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/app/ui/layout.h"
#include "engine/app/ui/tweens.h"

namespace Foundry::Proto {

using lattice::app::Ease;

Tween UiFader::FadeIn(TweenManager& tweens, ui::Node& target, double fadeTime) {
  target.SetOpacity(0);
  target.SetLocalOffset({0, SLIDE});  // y grows downwards: below its place
  // Runs beside the opacity tween for the same fadeTime but is not returned, so callers can only
  // hook the end of the opacity change.
  ui::TweenLocalOffset(tweens, target, {0, 0}, fadeTime).SetEase(Ease::QuintInOut);
  return ui::TweenOpacity(tweens, target, 1, fadeTime);
}

Tween UiFader::FadeInSimple(TweenManager& tweens, ui::Node& target, double fadeTime) {
  target.SetOpacity(0);
  // A panel closed by FadeOut was left SLIDE units down; without this it would fade in off its
  // place.
  target.SetLocalOffset({0, 0});
  return ui::TweenOpacity(tweens, target, 1, fadeTime);
}

Tween UiFader::FadeOut(TweenManager& tweens, ui::Node& target, double fadeTime) {
  target.SetOpacity(1);
  target.SetLocalOffset({0, 0});
  ui::TweenLocalOffset(tweens, target, {0, SLIDE}, fadeTime).SetEase(Ease::QuintInOut);
  return ui::TweenOpacity(tweens, target, 0, fadeTime);
}

Tween UiFader::FadeOutSimple(TweenManager& tweens, ui::Node& target, double fadeTime) {
  target.SetOpacity(1);
  target.SetLocalOffset({0, 0});
  return ui::TweenOpacity(tweens, target, 0, fadeTime);
}

void AppearAnimation::OnEnable() {
  ui::Node& node = Owner();
  // A tween left from an earlier enabling would otherwise keep writing the scale over the zero set
  // next.
  tweens.KillTarget(&node);
  // Set now rather than by the tween, so the node stays invisible during the delay too.
  node.SetLocalScale({0, 0});
  auto grow = ui::TweenScale(tweens, node, {1, 1}, appearDuration);
  if (appearDelay > 0) grow.SetDelay(appearDelay);
}

bool PressedButtonTransition::Refuses() const {
  const auto* button = dynamic_cast<const ui::Selectable*>(&Owner());
  // An owner that is not a Selectable has no interactable state and is never refused.
  return button != nullptr && !button->Interactable();
}

void PressedButtonTransition::OnPointerDown(const ui::PointerEvent&) {
  if (Refuses()) return;
  // A squared length under 1e-10 means no scale is stored yet. It is captured once only: pressing
  // again while the node is still at 0.9 would otherwise store 0.9 and shrink to 0.81.
  if (originalScale.X * originalScale.X + originalScale.Y * originalScale.Y < 1e-10f)
    originalScale = Owner().LocalScale();
  ui::Node& target = Target();
  tweens.KillTarget(&target);
  ui::TweenScale(tweens, target, originalScale * (pressScalePercent / 100), pressAnimationTime)
      .SetTime(lattice::app::TweenTime::Unscaled);
}

void PressedButtonTransition::OnPointerUp(const ui::PointerEvent&) {
  if (Refuses()) return;
  ui::Node& target = Target();
  tweens.KillTarget(&target);
  ui::TweenScale(tweens, target, originalScale, unpressAnimationTime)
      .SetTime(lattice::app::TweenTime::Unscaled);
}

void LayoutRefresher::RefreshDynamicLayoutsRecursively(ui::Node* rect, lattice::app::Painter& painter) {
  // An inactive node ends the descent, so its whole subtree is left as it is.
  if (rect == nullptr || !rect->ActiveSelf()) return;
  // Children must be settled first, since a group or fitter sizes itself from them.
  for (size_t i = 0; i < rect->ChildCount(); ++i)
    RefreshDynamicLayoutsRecursively(&rect->Child(i), painter);
  if (rect->GetLayoutGroup() != nullptr || rect->HasContentSizeFitter()) {
    rect->MarkLayoutDirty();
    if (ui::Canvas* canvas = rect->GetCanvas()) canvas->ForceLayout(painter);
  }
}

Vec2 UiScrollRectExtensions::LocalPositionWithinAncestor(const ui::Node& ancestor, const ui::Node& target) {
  Vec2 sum;
  // If `ancestor` is not above `target`, the walk ends at the root and the sum covers the whole
  // chain. For the ancestor itself the result is zero.
  for (const ui::Node* node = &target; node != nullptr && node != &ancestor; node = node->Parent())
    sum = sum + node->LocalPosition();
  return sum;
}

// Positions here are top-left based with y down; the content's anchored position moves it.
void UiScrollRectExtensions::EnsureScrollVisibleHorizontal(ui::ScrollView& scrollRect, const ui::Node& target,
                                                           float margin, lattice::app::Painter& painter) {
  // Items added or resized since the last layout would otherwise be measured at old positions.
  if (ui::Canvas* canvas = scrollRect.GetCanvas()) canvas->ForceLayout(painter);
  ui::Node& content = scrollRect.Content();
  const float x = LocalPositionWithinAncestor(content, target).X + target.Size().X / 2;  // the item's centre
  const float w = target.Size().X;
  const float v = scrollRect.Viewport().Size().X;
  float offset = scrollRect.ScrollOffset().X;
  // Bring the item's right edge (plus margin) into view, then its left edge.
  offset = std::max(offset, x + w / 2 + margin - v);
  // Applied last, so the left edge wins when the item and its margins are wider than the viewport.
  // For a view of 300, margin 10 and an item 100 wide at 500, offset 0 becomes 310; an item at 100
  // then brings 310 back to 90.
  offset = std::min(offset, x - w / 2 - margin);
  scrollRect.SetScrollOffset({offset, scrollRect.ScrollOffset().Y});
}

void UiScrollRectExtensions::EnsureScrollVisibleVertical(ui::ScrollView& scrollRect, const ui::Node& target,
                                                         float margin, lattice::app::Painter& painter) {
  if (ui::Canvas* canvas = scrollRect.GetCanvas()) canvas->ForceLayout(painter);
  ui::Node& content = scrollRect.Content();
  const float y = LocalPositionWithinAncestor(content, target).Y + target.Size().Y / 2;
  const float h = target.Size().Y;
  const float v = scrollRect.Viewport().Size().Y;
  float offset = scrollRect.ScrollOffset().Y;
  // Same order as the horizontal case: bottom edge first, then the top edge, which wins for an
  // item too tall to fit.
  offset = std::max(offset, y + h / 2 + margin - v);
  offset = std::min(offset, y - h / 2 - margin);
  scrollRect.SetScrollOffset({scrollRect.ScrollOffset().X, offset});
}

bool SetCanvasSafeArea::AnchorsFor(lattice::app::Rect area, Vec2 screen, bool conformX, bool conformY,
                                   Vec2* min, Vec2* max) {
  // An axis that does not conform takes the full screen, which gives anchors 0 and 1.
  if (!conformX) {
    area.X = 0;
    area.W = screen.X;
  }
  if (!conformY) {
    area.Y = 0;
    area.H = screen.Y;
  }
  // Must come before the divisions. On any false return `min` and `max` are left unwritten.
  if (screen.X <= 0 || screen.Y <= 0) return false;
  const Vec2 lo{area.X / screen.X, area.Y / screen.Y};
  // For a screen 2000 high and an area at y = 100 with height 1800, the vertical anchors are 0.05
  // and 0.95.
  const Vec2 hi{(area.X + area.W) / screen.X, (area.Y + area.H) / screen.Y};
  if (lo.X < 0 || lo.Y < 0 || hi.X < 0 || hi.Y < 0) return false;
  *min = lo;
  *max = hi;
  return true;
}

void SetCanvasSafeArea::OnFrame(const lattice::app::FrameClock&) {
  Refresh();
}

void SetCanvasSafeArea::Refresh() {
  const ui::Canvas* canvas = Owner().GetCanvas();
  if (canvas == nullptr) return;
  const lattice::app::Rect area = canvas->SafeArea();
  const Vec2 screen = canvas->ScreenSize();
  const bool portrait = canvas->IsPortrait();
  // `applied` forces the first pass through, even if the area happens to equal the initial member
  // values.
  if (applied && area == lastSafeArea && screen == lastScreen && portrait == lastPortrait) return;
  lastScreen = screen;
  lastPortrait = portrait;
  Apply(area, screen);
}

void SetCanvasSafeArea::Apply(lattice::app::Rect area, Vec2 screen) {
  // Recorded before the anchors are checked, so an area that gives no valid anchors is not tried
  // again every frame.
  lastSafeArea = area;
  applied = true;
  Vec2 min, max;
  if (!AnchorsFor(area, screen, ConformX, ConformY, &min, &max)) return;
  ui::Node& panel = Owner();
  panel.SetAnchors(min, max);
  // The anchors alone carry the area; a leftover size delta or position would shift the panel off
  // it.
  panel.SetSizeDelta({0, 0});
  panel.SetAnchoredPosition({0, 0});
  if (Logging)
    spdlog::info("New safe area applied to {}: x={}, y={}, w={}, h={} on full extents w={}, h={}",
                 panel.Name(), area.X, area.Y, area.W, area.H, screen.X, screen.Y);
}

}  // namespace Foundry::Proto
