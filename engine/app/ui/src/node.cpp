/*
 * Keeps the tree of UI nodes: who owns whom, which nodes are active, when their hooks run and
 * where their rectangles lie. A parent owns its children through unique pointers, and each child
 * points back with a raw pointer. Changes to structure or transform only set a dirty flag on the
 * canvas at the root; ComputeRect later derives the rectangles, parents before children, since it
 * needs the parent's result. The `life` token lets code outside the node notice that it has been
 * destroyed.
 */
#include "engine/app/ui/node.h"

#include <algorithm>
#include <cassert>

#include "engine/app/ui/canvas.h"
#include "engine/app/ui/layout.h"

namespace lattice::app::ui {

Node::Node(std::string nodeName) : ownName(std::move(nodeName)), life(std::make_shared<int>(0)) {}

// The node's own hooks are not run here, since a virtual call from a base destructor cannot reach
// a derived override. They run through NotifyDestroy, called by Destroy() or by the parent's
// destructor.
Node::~Node() {
  // Children first: they get OnDestroy while they (and this node) are still whole.
  for (auto& child : children)
    child->NotifyDestroy();
  // Expires before the children and components go, so weak references already see the node as gone
  // while those are torn down.
  life.reset();
  children.clear();
  components.clear();
}

// Runs the hooks once per node, from the leaves up: children first, then OnDisable if the node was
// active, then OnDestroy. The flag matters because Destroy() calls this before deleting the node,
// and a destructor higher up may call it again.
void Node::NotifyDestroy() {
  if (destroying) return;
  destroying = true;
  // Indexing survives a hook that grows the vector, where an iterator could be left dangling.
  for (size_t i = 0; i < children.size(); ++i)
    children[i]->NotifyDestroy();
  if (activeInHierarchy) {
    activeInHierarchy = false;
    for (auto& component : components)
      component->OnDisable();
    OnDisable();
  }
  for (auto& component : components)
    component->OnDestroy();
  OnDestroy();
  life.reset();  // from here on, tweens and handles see it as gone
}

Node* Node::Root() {
  Node* node = this;
  while (node->parent != nullptr)
    node = node->parent;
  return node;
}

Canvas* Node::GetCanvas() const {
  Node* root = const_cast<Node*>(this)->Root();
  // The flag is what makes the downcast valid; a detached subtree has an ordinary node at its root
  // and yields null.
  return root->isCanvas ? static_cast<Canvas*>(root) : nullptr;
}

Node* Node::FindChild(std::string_view childName) const {
  for (const auto& child : children)
    if (child->ownName == childName) return child.get();
  return nullptr;
}

// Empty parts are skipped, so "a//b" finds the same node as "a/b", and an empty path returns the
// node itself. A part that is not found ends the search with null. Among siblings of the same name
// the first one wins.
Node* Node::FindPath(std::string_view path) const {
  const Node* node = this;
  while (!path.empty() && node != nullptr) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    node = part.empty() ? node : node->FindChild(part);
    path = (slash == std::string_view::npos) ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Node*>(node);
}

// Collects names upwards and joins them in reverse, leaving out the canvas: Play inside Menu gives
// "Menu/Play". The canvas's FindPath leads back to the node as long as sibling names are unique
// and contain no slash.
std::string Node::Path() const {
  std::vector<const Node*> chain;
  for (const Node* node = this; node != nullptr && !node->isCanvas; node = node->parent)
    chain.push_back(node);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += (*it)->ownName;
  }
  return path;
}

// The node is linked into the tree before it is activated, so that its OnEnable hooks can already
// reach the parent and the canvas.
void Node::AddChild(std::unique_ptr<Node> child) {
  assert(child && child->parent == nullptr && "AddChild takes a node without a parent. Detach() it first.");
  Node* added = child.get();
  added->parent = this;
  children.push_back(std::move(child));
  if (isCanvas) static_cast<Canvas*>(this)->KeepOverlayOnTop();
  added->UpdateActiveInHierarchy(activeInHierarchy);
  MarkLayoutDirty();
}

// Hands ownership to the caller, or returns null for a node without a parent. The old parent marks
// the layout, because after the unlinking this node no longer leads to the canvas. OnDisable hooks
// run after that point and see no parent.
std::unique_ptr<Node> Node::Detach() {
  if (parent == nullptr) return nullptr;
  Node* oldParent = parent;
  auto it = std::find_if(oldParent->children.begin(), oldParent->children.end(),
                         [this](const std::unique_ptr<Node>& child) { return child.get() == this; });
  assert(it != oldParent->children.end());
  std::unique_ptr<Node> self = std::move(*it);
  oldParent->children.erase(it);
  oldParent->MarkLayoutDirty();
  parent = nullptr;
  UpdateActiveInHierarchy(false);
  return self;
}

// Hooks are notified while the node is still in the tree; the later Detach then finds it inactive
// and does not disable it twice. The caller must not use the node after this returns.
void Node::Destroy() {
  assert(parent != nullptr && "Destroy() needs a parent; destroy a root by deleting its owner.");
  NotifyDestroy();
  std::unique_ptr<Node> self = Detach();
  // `self` goes out of scope here: the node is deleted.
}

void Node::DestroyChildren() {
  // Each Destroy() removes its node from the vector, so the loop ends; going from the back avoids
  // shifting the rest.
  while (!children.empty())
    children.back()->Destroy();
}

size_t Node::SiblingIndex() const {
  if (parent == nullptr) return 0;
  for (size_t i = 0; i < parent->children.size(); ++i)
    if (parent->children[i].get() == this) return i;
  return 0;
}

// Moves the node and shifts those in between by one. Moving A from 0 to 2 in A B C D gives B C A
// D. Too large an index means the last place.
void Node::SetSiblingIndex(size_t index) {
  if (parent == nullptr) return;
  auto& siblings = parent->children;
  const size_t from = SiblingIndex();
  index = std::min(index, siblings.size() - 1);
  if (from == index) return;
  std::unique_ptr<Node> self = std::move(siblings[from]);
  if (from < index) {
    std::move(siblings.begin() + static_cast<std::ptrdiff_t>(from) + 1,
              siblings.begin() + static_cast<std::ptrdiff_t>(index) + 1,
              siblings.begin() + static_cast<std::ptrdiff_t>(from));
  } else {
    // The ranges overlap towards the end, so copying has to run backwards or siblings would be
    // overwritten before they are moved.
    std::move_backward(siblings.begin() + static_cast<std::ptrdiff_t>(index),
                       siblings.begin() + static_cast<std::ptrdiff_t>(from),
                       siblings.begin() + static_cast<std::ptrdiff_t>(from) + 1);
  }
  siblings[index] = std::move(self);
  if (parent->isCanvas) static_cast<Canvas*>(parent)->KeepOverlayOnTop();
  parent->MarkLayoutDirty();
}

void Node::SetAsLastSibling() {
  if (parent != nullptr) SetSiblingIndex(parent->children.size() - 1);
}

void Node::SetAsFirstSibling() {
  SetSiblingIndex(0);
}

void Node::SetActive(bool active) {
  if (activeSelf == active) return;
  activeSelf = active;
  // Without a parent only a canvas counts as active, so a detached subtree stays inactive whatever
  // its own flag says.
  UpdateActiveInHierarchy(parent != nullptr ? parent->activeInHierarchy : isCanvas);
  MarkLayoutDirty();
}

// Carries a change of state down the subtree and stops where nothing changes. Enabling goes from
// parent to children and disabling from children to parent, so a child is never active under an
// inactive parent.
void Node::UpdateActiveInHierarchy(bool parentActive) {
  const bool now = parentActive && activeSelf && !destroying;
  if (now == activeInHierarchy) return;
  activeInHierarchy = now;
  const std::weak_ptr<const void> alive = life;
  if (now) {
    OnEnable();
    for (size_t i = 0; i < components.size() && !alive.expired(); ++i)
      components[i]->OnEnable();
    // Passes the current state and not plain true, because one of the hooks above may have
    // deactivated this node again.
    for (size_t i = 0; i < children.size() && !alive.expired(); ++i)
      children[i]->UpdateActiveInHierarchy(activeInHierarchy);
  } else {
    for (size_t i = 0; i < children.size() && !alive.expired(); ++i)
      children[i]->UpdateActiveInHierarchy(false);
    for (size_t i = 0; i < components.size() && !alive.expired(); ++i)
      components[i]->OnDisable();
    if (!alive.expired()) OnDisable();
  }
}

// Does nothing in a subtree without a canvas; AddChild marks the layout when that subtree is
// attached.
void Node::MarkLayoutDirty() {
  Node* root = Root();
  if (root->isCanvas) static_cast<Canvas*>(root)->layoutDirty = true;
}

void Node::SetTransform(const RectTransform& value) {
  transform = value;
  MarkLayoutDirty();
}
void Node::SetAnchors(Vec2 min, Vec2 max) {
  transform.AnchorMin = min;
  transform.AnchorMax = max;
  MarkLayoutDirty();
}
void Node::SetPivot(Vec2 pivot) {
  transform.Pivot = pivot;
  MarkLayoutDirty();
}
void Node::SetAnchoredPosition(Vec2 position) {
  if (transform.AnchoredPosition == position) return;
  transform.AnchoredPosition = position;
  MarkLayoutDirty();
}
void Node::SetSizeDelta(Vec2 sizeDelta) {
  if (transform.SizeDelta == sizeDelta) return;
  transform.SizeDelta = sizeDelta;
  MarkLayoutDirty();
}
void Node::SetLocalScale(Vec2 scale) {
  if (transform.LocalScale == scale) return;
  transform.LocalScale = scale;
  MarkLayoutDirty();
}
void Node::SetLocalOffset(Vec2 offset) {
  if (transform.LocalOffset == offset) return;
  transform.LocalOffset = offset;
  MarkLayoutDirty();
}

void Node::Place(Vec2 anchor, Vec2 position, Vec2 boxSize, Vec2 pivot) {
  transform.AnchorMin = anchor;
  transform.AnchorMax = anchor;
  transform.Pivot = pivot;
  transform.AnchoredPosition = position;
  transform.SizeDelta = boxSize;
  MarkLayoutDirty();
}

// The arguments are margins from the parent's edges. With left 20 and right 10 in a parent 400
// wide, SizeDelta is -30 and the width 370; the centre moves by 5 to 205, which puts the left edge
// at 20.
void Node::Stretch(float left, float top, float right, float bottom) {
  transform.AnchorMin = {0, 0};
  transform.AnchorMax = {1, 1};
  transform.Pivot = {0.5f, 0.5f};
  transform.AnchoredPosition = {(left - right) / 2, (top - bottom) / 2};
  transform.SizeDelta = {-(left + right), -(top + bottom)};
  MarkLayoutDirty();
}

void Node::SetOpacity(float value) {
  value = std::clamp(value, 0.0f, 1.0f);
  opacity = value;  // paint-only: no layout change
}

float Node::OpacityInHierarchy() const {
  float product = 1;
  for (const Node* node = this; node != nullptr; node = node->parent)
    product *= node->opacity;
  return product;
}

// Judges by the rectangle from the last ComputeRect, so a recent move counts only after the next
// layout. It tests the screen bounds but not clipping by ancestors.
bool Node::IsVisible() const {
  if (!activeInHierarchy || OpacityInHierarchy() <= 0.001f) return false;
  const Rect& screen = screenRect;
  if (screen.W <= 0 || screen.H <= 0) return false;
  const Canvas* canvas = GetCanvas();
  if (canvas == nullptr) return false;
  const Vec2 screenSize = canvas->ScreenSize();
  return screen.X < screenSize.X && screen.Y < screenSize.Y && screen.X + screen.W > 0 &&
         screen.Y + screen.H > 0;
}

void Node::SetLayoutGroup(std::unique_ptr<LayoutGroup> group) {
  layoutGroup = std::move(group);
  MarkLayoutDirty();
}

void Node::SetContentSizeFit(FitMode horizontal, FitMode vertical) {
  fitHorizontal = horizontal;
  fitVertical = vertical;
  MarkLayoutDirty();
}

// Zero stands for "nothing measured"; for a node without a layout group, ChildPreferred then falls
// back to SizeDelta.
Vec2 Node::MeasureMin(Painter& painter) {
  return layoutGroup ? layoutGroup->MinSize(*this, painter) : Vec2{0, 0};
}

Vec2 Node::MeasurePreferred(Painter& painter) {
  return layoutGroup ? layoutGroup->PreferredSize(*this, painter) : Vec2{0, 0};
}

// The owner is set before OnEnable, which may need it. On an inactive node the hook waits for
// UpdateActiveInHierarchy.
void Node::AttachComponent(std::unique_ptr<Component> component) {
  Component& added = *component;
  added.owner = this;
  components.push_back(std::move(component));
  if (activeInHierarchy) added.OnEnable();
}

// The pivot is the fixed point: the node's own scale grows the rectangle around it. In a parent
// 400 wide at origin 0 and scale 2, a centred node of width 100 has its pivot at 200, or 400 on
// screen, and spans 300 to 500.
void Node::ComputeRect(Vec2 parentOrigin, Vec2 parentScale, Vec2 parentSize) {
  const RectTransform& t = transform;
  const Vec2 anchorMin = parentSize * t.AnchorMin;
  const Vec2 anchorMax = parentSize * t.AnchorMax;
  const Vec2 newSize = anchorMax - anchorMin + t.SizeDelta;
  const Vec2 pivotPoint = anchorMin + (anchorMax - anchorMin) * t.Pivot + t.AnchoredPosition + t.LocalOffset;
  localTopLeft = pivotPoint - newSize * t.Pivot;
  const Vec2 scale = parentScale * t.LocalScale;
  const Vec2 screenPivot = parentOrigin + pivotPoint * parentScale;
  const Vec2 topLeft = screenPivot - newSize * t.Pivot * scale;
  // Compared before the size is overwritten, while the hook runs after all fields are set. A
  // change of position or scale alone does not trigger it.
  const bool changed = !(newSize == rectSize);
  rectSize = newSize;
  pixelScale = scale;
  screenRect = {topLeft.X, topLeft.Y, newSize.X * scale.X, newSize.Y * scale.Y};
  if (changed) OnRectChanged();
}

}  // namespace lattice::app::ui
