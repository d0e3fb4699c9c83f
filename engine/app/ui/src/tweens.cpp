/*
 * Builds tweens that animate one property of a node through its getter and setter, and delayed
 * calls tied to a node. The setters decide the cost: moving or scaling marks the layout dirty at
 * each changed value, while opacity affects painting only.
 */
#include "engine/app/ui/tweens.h"

namespace lattice::app::ui {

namespace {
// Getters and setters capture the node by pointer: the tween is linked to the node's liveness, so they
// are never called after it dies.
template <typename T, typename N, typename Get, typename Set>
Tween Make(TweenManager& tweens, N& node, Get get, Set set, T to, double seconds) {
  // N may be a derived type such as Image, so that its own getters fit; LinkTo is still given the
  // Node base pointer.
  N* target = &node;
  return tweens
      .To(std::function<T()>([target, get] { return (target->*get)(); }),
          std::function<void(T)>([target, set](T value) { (target->*set)(value); }), to, seconds)
      .LinkTo(node.Liveness(), static_cast<const Node*>(&node));
}
}  // namespace

// In a layout group, PlaceChild rewrites this position whenever the children are arranged, which
// competes with the tween.
Tween TweenAnchoredPosition(TweenManager& tweens, Node& node, Vec2 to, double seconds) {
  return Make(tweens, node, &Node::AnchoredPosition, &Node::SetAnchoredPosition, to, seconds);
}
// The offset is added to the anchored position in ComputeRect and left alone by PlaceChild, so it
// suits children of a layout group.
Tween TweenLocalOffset(TweenManager& tweens, Node& node, Vec2 to, double seconds) {
  return Make(tweens, node, &Node::LocalOffset, &Node::SetLocalOffset, to, seconds);
}
Tween TweenScale(TweenManager& tweens, Node& node, Vec2 to, double seconds) {
  return Make(tweens, node, &Node::LocalScale, &Node::SetLocalScale, to, seconds);
}
Tween TweenOpacity(TweenManager& tweens, Node& node, float to, double seconds) {
  return Make(tweens, node, &Node::Opacity, &Node::SetOpacity, to, seconds);
}
Tween TweenColor(TweenManager& tweens, Image& image, Color to, double seconds) {
  return Make(tweens, image, &Image::GetColor, &Image::SetColor, to, seconds);
}
Tween TweenColor(TweenManager& tweens, Label& label, Color to, double seconds) {
  return Make(tweens, label, &Label::GetColor, &Label::SetColor, to, seconds);
}
Tween TweenFillAmount(TweenManager& tweens, Image& image, float to, double seconds) {
  return Make(tweens, image, &Image::FillAmount, &Image::SetFillAmount, to, seconds);
}

// The link covers only the node; anything else the action captures must outlive the delay by other
// means.
Tween DelayedCall(TweenManager& tweens, Node& node, double seconds, std::function<void()> action) {
  return tweens.Delay(seconds).LinkTo(node.Liveness(), &node).OnComplete(std::move(action));
}

}  // namespace lattice::app::ui
