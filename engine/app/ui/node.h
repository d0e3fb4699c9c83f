// The retained UI tree. A Node is a rectangle placed in its parent by a RectTransform (anchors + offsets,
// as in Godot's Control): parents own their children, children paint after (above) their parent and in
// sibling order. Sizes are in reference units (the 1920x1080 reference resolution, see Canvas); y grows
// downwards, so an anchor of (0, 0) is the parent's top left and (1, 1) its bottom right.
//
// Placement of a node inside its parent's rectangle (parent size P, all in reference units):
//   anchor box   = from P * AnchorMin to P * AnchorMax
//   size         = (AnchorMax - AnchorMin) * P + SizeDelta
//   pivot point  = lerp(anchor box, Pivot) + AnchoredPosition + LocalOffset
//   rectangle    = pivot point - size * Pivot, scaled by LocalScale about the pivot point
// LocalOffset is a second, independent offset for effects (fades slide a panel by it) so the layout's
// AnchoredPosition is never disturbed.
//
// Lifecycle: OnEnable/OnDisable run when the node's active-in-hierarchy changes (on attach, SetActive of
// itself or an ancestor), OnDestroy before it is destroyed (children first; a detached node deleted by
// its owner without Destroy() gets no OnDestroy of its own, its children still do). A node's liveness token
// expires when its destructor starts: tweens linked to it stop and NodeRef handles read null, so nothing
// calls into a dead node.
//
// Components attach behaviour to a node (press feedback, pop-in, safe area) and observe its lifecycle,
// its pointer presses and every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/app/frame_clock.h"
#include "engine/app/geometry.h"
#include "engine/app/painter.h"

namespace lattice::app {
class InputState;
}

namespace lattice::app::ui {

class Canvas;
class Node;
class LayoutGroup;

struct RectTransform {
  Vec2 AnchorMin{0.5f, 0.5f};  // fraction of the parent's rectangle (0,0 top left)
  Vec2 AnchorMax{0.5f, 0.5f};
  Vec2 Pivot{0.5f, 0.5f};    // fraction of the own rectangle that AnchoredPosition places
  Vec2 AnchoredPosition;     // reference units from the anchor box's pivot point
  Vec2 SizeDelta{100, 100};  // reference units added to the anchor box's size
  Vec2 LocalScale{1, 1};     // about the pivot; children scale with it
  Vec2 LocalOffset;          // reference units, for effects (fades)
};

// What a layout group reads from a child. Negative means "not set": the node's own measure is used.
struct LayoutElement {
  Vec2 MinSize{-1, -1};        // reference units
  Vec2 PreferredSize{-1, -1};  // reference units
  Vec2 FlexibleSize{0, 0};     // share of the spare space (0: none)
  bool IgnoreLayout = false;   // layout groups leave this child where it is
};

// How a content-size fitter sizes its node on one axis.
enum class FitMode : uint8_t { Unconstrained, MinSize, PreferredSize };

struct PointerEvent {
  int64_t PointerId = 0;
  Vec2 Position;       // screen pixels
  Vec2 PressPosition;  // screen pixels, where it went down
  Vec2 Delta;          // screen pixels moved since the last event of this pointer
};

// A handle to a node that reads null once the node is destroyed.
template <typename T = Node>
class NodeRef {
 public:
  NodeRef() = default;
  NodeRef(T* target);  // NOLINT(google-explicit-constructor): a handle, like a pointer
  T* Get() const { return life.expired() ? nullptr : node; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  T* node = nullptr;
  std::weak_ptr<const void> life;
};

class Component {
 public:
  virtual ~Component() = default;
  Node& Owner() const { return *owner; }

  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnPointerDown(const PointerEvent&) {}  // on the node the pointer pressed
  virtual void OnPointerUp(const PointerEvent&) {}  // the same node, when that pointer lifts or is cancelled
  virtual void OnFrame(const FrameClock&) {}        // every frame while active in hierarchy (Canvas::Update)

 private:
  friend class Node;
  Node* owner = nullptr;
};

class Node {
 public:
  explicit Node(std::string nodeName = {});
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // --- Names and the tree ---
  const std::string& Name() const { return ownName; }
  void SetName(std::string newName) { ownName = std::move(newName); }
  Node* Parent() const { return parent; }
  size_t ChildCount() const { return children.size(); }
  Node& Child(size_t index) const { return *children[index]; }
  Node* FindChild(std::string_view childName) const;  // direct child by name, or null
  Node* FindPath(std::string_view path) const;        // "A/B/C" below this node, or null
  std::string Path() const;   // names from below the canvas down, '/'-separated ("MainMenuView/Play")
  Canvas* GetCanvas() const;  // the Canvas at the root, or null

  // Takes ownership and appends as the last (topmost) child; returns the child.
  template <typename T>
  T& Add(std::unique_ptr<T> child) {
    T& ref = *child;
    AddChild(std::unique_ptr<Node>(std::move(child)));
    return ref;
  }
  template <typename T, typename... Args>
  T& Emplace(Args&&... args) {
    return Add(std::make_unique<T>(std::forward<Args>(args)...));
  }
  void AddChild(std::unique_ptr<Node> child);
  std::unique_ptr<Node> Detach();  // removes this node from its parent and hands it over (null if none)
  void
  Destroy();  // destroys this node (and its children) now; it must have a parent. Do not touch `this` after.
  void DestroyChildren();
  // Sibling order: index 0 paints first (bottom); the last child is on top and gets pointers first.
  size_t SiblingIndex() const;
  void SetSiblingIndex(size_t index);
  void SetAsLastSibling();
  void SetAsFirstSibling();

  // --- Active state ---
  bool ActiveSelf() const { return activeSelf; }
  bool ActiveInHierarchy() const { return activeInHierarchy; }
  void SetActive(bool active);

  // --- Placement (setters mark layout dirty) ---
  const RectTransform& Transform() const { return transform; }
  void SetTransform(const RectTransform& value);
  void SetAnchors(Vec2 min, Vec2 max);
  void SetPivot(Vec2 pivot);
  void SetAnchoredPosition(Vec2 position);
  void SetSizeDelta(Vec2 size);
  void SetLocalScale(Vec2 scale);
  void SetLocalOffset(Vec2 offset);
  Vec2 AnchoredPosition() const { return transform.AnchoredPosition; }
  Vec2 LocalScale() const { return transform.LocalScale; }
  Vec2 LocalOffset() const { return transform.LocalOffset; }
  // Common placements: a fixed-size box at an anchor point, and a stretch over the parent with insets.
  void Place(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivot);
  void Place(Vec2 anchor, Vec2 position, Vec2 boxSize) { Place(anchor, position, boxSize, anchor); }
  void Stretch(float left = 0, float top = 0, float right = 0, float bottom = 0);

  // Results of the last layout pass.
  Vec2 Size() const { return rectSize; }               // own size in reference units (unscaled)
  Rect ScreenRect() const { return screenRect; }       // screen pixels, scale included
  Vec2 ScreenScale() const { return pixelScale; }      // screen pixels per reference unit here
  Vec2 LocalPosition() const { return localTopLeft; }  // top left in the parent's units, before scale

  // --- Opacity group: multiplies this node's and its descendants' alpha ---
  float Opacity() const { return opacity; }
  void SetOpacity(float value);
  float OpacityInHierarchy() const;  // the product up to the root
  // Whether pointers can hit this node and its subtree (a fading-out panel sets it false).
  bool BlocksPointers() const { return blocksPointers; }
  void SetBlocksPointers(bool blocks) { blocksPointers = blocks; }
  bool ClipsChildren() const { return clipsChildren; }
  void SetClipsChildren(bool clips) { clipsChildren = clips; }
  // Visible: active in hierarchy, not fully transparent and overlapping the screen.
  bool IsVisible() const;

  // --- Layout ---
  LayoutElement& Layout() {
    MarkLayoutDirty();
    return layoutElement;
  }
  const LayoutElement& Layout() const { return layoutElement; }
  template <typename T, typename... Args>
  T& SetLayoutGroup(Args&&... args) {
    auto group = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *group;
    SetLayoutGroup(std::unique_ptr<LayoutGroup>(std::move(group)));
    return ref;
  }
  void SetLayoutGroup(std::unique_ptr<LayoutGroup> group);
  LayoutGroup* GetLayoutGroup() const { return layoutGroup.get(); }
  // A content-size fitter: sets this node's size on each axis from its content (SizeDelta).
  void SetContentSizeFit(FitMode horizontal, FitMode vertical);
  FitMode HorizontalFit() const { return fitHorizontal; }
  FitMode VerticalFit() const { return fitVertical; }
  bool HasContentSizeFitter() const {
    return fitHorizontal != FitMode::Unconstrained || fitVertical != FitMode::Unconstrained;
  }
  void MarkLayoutDirty();  // the next Canvas::Layout recomputes (cheap; called by every setter)
  // The node's own measure when no LayoutElement value is set: a layout group's children, a label's text.
  virtual Vec2 MeasureMin(Painter& painter);
  virtual Vec2 MeasurePreferred(Painter& painter);

  // --- Components ---
  template <typename T, typename... Args>
  T& AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    AttachComponent(std::move(component));
    return ref;
  }
  template <typename T>
  T* GetComponent() const {
    for (const auto& component : components)
      if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
    return nullptr;
  }
  void AttachComponent(std::unique_ptr<Component> component);

  // The token that expires when this node dies (for tweens and callbacks that capture the node).
  std::weak_ptr<const void> Liveness() const { return life; }

  // --- Pointer handling (widgets override) ---
  // Whether a press on this node is handled here (else it goes to the nearest ancestor that wants it).
  virtual bool WantsPointer() const { return false; }
  // Whether drags of a pointer that went down on this node or below are handled here (scroll views).
  virtual bool WantsDrag() const { return false; }
  // Whether the node takes the selection (keyboard focus) when pressed (text input).
  virtual bool TakesSelection() const { return false; }
  virtual void OnPointerDown(const PointerEvent&) {}
  virtual void OnPointerUp(const PointerEvent&, bool inside) { (void)inside; }  // inside: over this node
  virtual void OnPointerEnter() {}
  virtual void OnPointerExit() {}
  virtual void OnClick(const PointerEvent&) {}
  virtual void OnDragBegin(const PointerEvent&) {}
  virtual void OnDrag(const PointerEvent&) {}
  virtual void OnDragEnd(const PointerEvent&) {}
  virtual void OnScroll(float wheelDelta) { (void)wheelDelta; }
  virtual void OnSelect() {}
  virtual void OnDeselect() {}
  // While selected, the frame's input (typed text and keys).
  virtual void OnSelectedInput(const InputState&) {}
  // Whether pointers hit this node (images, panels and widgets do; plain containers and labels do not,
  // so a full-screen layout node never hides what is under it).
  void SetRaycastTarget(bool hits) { raycastTarget = hits; }
  bool RaycastTarget() const { return raycastTarget; }
  // Whether `point` (screen pixels) hits this node; the default is its screen rectangle if a target.
  virtual bool HitTest(Vec2 point) const { return raycastTarget && screenRect.Contains(point); }

  // --- Text for automation (a label's or an input's text; empty otherwise) ---
  virtual std::string_view DisplayText() const { return {}; }

  // --- Painting ---
  // Draws this node only (children are drawn by the canvas). `rect` is ScreenRect().
  virtual void Paint(Painter& painter) { (void)painter; }

 protected:
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnFrame(const FrameClock&) {}
  // After the node's rectangle changed in a layout pass (widgets that cache per size).
  virtual void OnRectChanged() {}

 private:
  friend class Canvas;
  friend class LayoutGroup;

  void UpdateActiveInHierarchy(bool parentActive);
  void NotifyDestroy();  // OnDestroy of the subtree (children first) and the liveness token expires
  void ComputeRect(Vec2 parentOrigin, Vec2 parentScale, Vec2 parentSize);
  Node* Root();

  std::string ownName;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  std::vector<std::unique_ptr<Component>> components;
  std::unique_ptr<LayoutGroup> layoutGroup;
  std::shared_ptr<const void> life;
  RectTransform transform;
  LayoutElement layoutElement;
  FitMode fitHorizontal = FitMode::Unconstrained;
  FitMode fitVertical = FitMode::Unconstrained;
  Vec2 rectSize{100, 100};
  Vec2 localTopLeft;
  Rect screenRect;
  Vec2 pixelScale{1, 1};
  float opacity = 1;
  bool activeSelf = true;
  bool activeInHierarchy = false;  // true only under an active Canvas
  bool blocksPointers = true;
  bool clipsChildren = false;
  bool raycastTarget = false;
  bool isCanvas = false;
  bool destroying = false;
};

template <typename T>
NodeRef<T>::NodeRef(T* target) : node(target) {
  if (target != nullptr) life = target->Liveness();
}

}  // namespace lattice::app::ui
