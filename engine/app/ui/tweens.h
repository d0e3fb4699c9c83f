// Tweens of node properties: each links the tween to the node's liveness (it dies with the node) and
// uses the node as the KillTarget key. Durations in seconds; the tween's time (scaled or unscaled) and
// easing are set on the returned handle.
#pragma once

#include "engine/app/tween.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/label.h"
#include "engine/app/ui/node.h"

namespace lattice::app::ui {

Tween TweenAnchoredPosition(TweenManager& tweens, Node& node, Vec2 to, double seconds);
Tween TweenLocalOffset(TweenManager& tweens, Node& node, Vec2 to, double seconds);
Tween TweenScale(TweenManager& tweens, Node& node, Vec2 to, double seconds);
Tween TweenOpacity(TweenManager& tweens, Node& node, float to, double seconds);
Tween TweenColor(TweenManager& tweens, Image& image, Color to, double seconds);
Tween TweenColor(TweenManager& tweens, Label& label, Color to, double seconds);
Tween TweenFillAmount(TweenManager& tweens, Image& image, float to, double seconds);
// Any property of a node (getter and setter usually capture the node): linked to the node's liveness.
template <typename T, typename Get, typename Set>
Tween TweenProperty(TweenManager& tweens, Node& node, Get get, Set set, T to, double seconds) {
  return tweens.To(std::function<T()>(std::move(get)), std::function<void(T)>(std::move(set)), to, seconds)
      .LinkTo(node.Liveness(), &node);
}
// A callback after `seconds` that is dropped if the node dies first.
Tween DelayedCall(TweenManager& tweens, Node& node, double seconds, std::function<void()> action);

}  // namespace lattice::app::ui
