/*
 * Runs a tree of nodes through a frame: per-frame updates, layout, painting and pointer dispatch.
 * Layout and painting go from parent to child, since a child's rectangle is computed from its
 * parent's, and hit testing walks the same tree backwards so that the topmost node wins. Each
 * pointer that goes down gets a PointerTrack, which remembers the pressed node and the possible
 * dragger until the pointer ends. Handlers called during dispatch may select nodes or switch input
 * off, so the dispatch code looks its state up again after calling them.
 */
#include "engine/app/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/app/ui/layout.h"

namespace lattice::app::ui {

Canvas::Canvas(std::string canvasName) : Node(std::move(canvasName)) {
  isCanvas = true;
  // The canvas is the root, so there is no parent to take the active state from, and UpdateNode
  // stops at inactive nodes.
  activeInHierarchy = true;
  tracks.reserve(8);
  ignoredPointers.reserve(8);
  auto layer = std::make_unique<Node>("Overlay");
  overlay = layer.get();
  AddChild(std::move(layer));
  overlay->Stretch();
  Rescale();
}

Canvas::~Canvas() {
  // Children see OnDestroy while the canvas is still a canvas (their handlers may look it up).
  for (size_t i = 0; i < ChildCount(); ++i)
    Child(i).NotifyDestroy();
}

// Being last in the list means painted last and hit first. The rotation moves only the overlay and
// keeps the order of the others: A, overlay, B, C becomes A, B, C, overlay.
void Canvas::KeepOverlayOnTop() {
  if (overlay == nullptr || children.empty() || children.back().get() == overlay) return;
  auto it = std::find_if(children.begin(), children.end(),
                         [this](const std::unique_ptr<Node>& child) { return child.get() == overlay; });
  if (it == children.end()) return;
  std::rotate(it, it + 1, children.end());
}

// --- Scaler and safe area ---

void Canvas::SetScreenSize(Vec2 pixels) {
  if (pixels == screenSize) return;
  // At least one pixel per side keeps the logarithms and divisions in Rescale finite, for instance
  // with a minimised window that reports zero.
  screenSize = {std::max(pixels.X, 1.0f), std::max(pixels.Y, 1.0f)};
  Rescale();
}

void Canvas::SetMatchWidthOrHeight(float match) {
  matchWidthOrHeight = std::clamp(match, 0.0f, 1.0f);
  Rescale();
}

Vec2 Canvas::ReferenceResolution() const {
  return IsPortrait() ? Vec2{REFERENCE_RESOLUTION.Y, REFERENCE_RESOLUTION.X} : REFERENCE_RESOLUTION;
}

void Canvas::Rescale() {
  const Vec2 reference = ReferenceResolution();
  const float logWidth = std::log2(screenSize.X / reference.X);
  const float logHeight = std::log2(screenSize.Y / reference.Y);
  // Blending the logarithms makes opposite ratios cancel out. With a width ratio of 2, a height
  // ratio of 0.5 and a match of 0.5, the logs 1 and -1 average to 0 and the scale is 1, where a
  // plain average would give 1.25. A match of 0 follows the width alone, 1 the height alone.
  scaleFactor = std::exp2(logWidth + (logHeight - logWidth) * matchWidthOrHeight);
  // The canvas fills the screen: its size in reference units follows from the scale.
  transform = RectTransform{};
  transform.AnchorMin = transform.AnchorMax = {0, 0};
  transform.Pivot = {0, 0};
  transform.SizeDelta = {screenSize.X / scaleFactor, screenSize.Y / scaleFactor};
  layoutDirty = true;
}

void Canvas::SetPlatformSafeArea(Rect pixels) {
  platformSafeArea = pixels;
  layoutDirty = true;
}

void Canvas::SetSimulatedSafeAreaInsets(Insets insets) {
  simulatedInsets = insets;
  layoutDirty = true;
}

void Canvas::SetSafeAreaSimulation(bool enabled) {
  simulateSafeArea = enabled;
  layoutDirty = true;
}

// The result is in screen pixels, not reference units. Simulated insets take precedence over the
// platform's area, and insets larger than the screen give a size of zero rather than a negative
// one.
Rect Canvas::SafeArea() const {
  if (simulateSafeArea) {
    const Insets& in = simulatedInsets;
    return {in.Left, in.Top, std::max(0.0f, screenSize.X - in.Left - in.Right),
            std::max(0.0f, screenSize.Y - in.Top - in.Bottom)};
  }
  // A negative width or height stands for no reported area, and the whole screen is used instead.
  if (platformSafeArea.W < 0 || platformSafeArea.H < 0) return {0, 0, screenSize.X, screenSize.Y};
  return platformSafeArea;
}

// --- Frame ---

void Canvas::Update(const FrameClock& clock) {
  UpdateNode(*this, clock);
}

void Canvas::UpdateNode(Node& node, const FrameClock& clock) {
  // An inactive node cuts off its whole subtree, so neither its components nor its descendants get
  // a frame call.
  if (!node.activeInHierarchy) return;
  const std::weak_ptr<const void> alive = node.life;
  node.OnFrame(clock);
  for (size_t i = 0; i < node.components.size() && !alive.expired(); ++i)
    node.components[i]->OnFrame(clock);
  for (size_t i = 0; i < node.children.size() && !alive.expired(); ++i)
    UpdateNode(*node.children[i], clock);
}

void Canvas::Layout(Painter& painter) {
  if (layoutDirty) ForceLayout(painter);
}

void Canvas::ForceLayout(Painter& painter) {
  // Two passes: heights that depend on widths (wrapped text in a column of a column) are measured in
  // the second pass at the widths the first one gave. Layout runs only when something changed.
  for (int pass = 0; pass < 2; ++pass) {
    // The root has no parent, so it starts at the origin with the scale factor as its pixel scale.
    // Its descendants get their pixel scale through this one.
    ComputeRect({0, 0}, {scaleFactor, scaleFactor}, {0, 0});
    // Arranging comes after this node's size is known and before the children's rectangles are
    // computed, because the group places the children inside that size.
    if (layoutGroup) layoutGroup->Arrange(*this, painter);
    for (auto& child : children)
      LayoutNode(*child, painter);
  }
  // Cleared after both passes, so a mark set on the canvas while measuring or arranging does not
  // cause another layout on the next frame.
  layoutDirty = false;
}

// The parent's rectangle must already be current, as its size, origin and scale are read here.
// Checking activeSelf is enough, because the walk never goes below an inactive node.
void Canvas::LayoutNode(Node& node, Painter& painter) {
  if (!node.activeSelf) return;
  const Node& parentNode = *node.parent;
  const Vec2 parentSize = parentNode.rectSize;
  if (node.HasContentSizeFitter()) {
    // SizeDelta is what is added to the span between the anchors, so the span is subtracted from
    // the fitted size. In a parent 400 wide with anchors at 0 and 1, a preferred width of 150
    // gives a delta of -250.
    const Vec2 anchorSpan = parentSize * (node.transform.AnchorMax - node.transform.AnchorMin);
    const Vec2 minimum = (node.fitHorizontal == FitMode::MinSize || node.fitVertical == FitMode::MinSize)
                             ? node.MeasureMin(painter)
                             : Vec2{};
    const Vec2 preferred =
        (node.fitHorizontal == FitMode::PreferredSize || node.fitVertical == FitMode::PreferredSize)
            ? node.MeasurePreferred(painter)
            : Vec2{};
    if (node.fitHorizontal != FitMode::Unconstrained)
      node.transform.SizeDelta.X =
          (node.fitHorizontal == FitMode::MinSize ? minimum.X : preferred.X) - anchorSpan.X;
    if (node.fitVertical != FitMode::Unconstrained)
      node.transform.SizeDelta.Y =
          (node.fitVertical == FitMode::MinSize ? minimum.Y : preferred.Y) - anchorSpan.Y;
  }
  const Vec2 parentOrigin{parentNode.screenRect.X, parentNode.screenRect.Y};
  node.ComputeRect(parentOrigin, parentNode.pixelScale, parentSize);
  if (node.layoutGroup) node.layoutGroup->Arrange(node, painter);
  for (auto& child : node.children)
    LayoutNode(*child, painter);
}

// Layout comes first, so painting uses current rectangles. The walk starts at the children and the
// canvas's own Paint is not called.
void Canvas::PaintTree(Painter& painter) {
  Layout(painter);
  for (auto& child : children)
    PaintNode(*child, painter);
}

// A node paints before its children, and later siblings paint over earlier ones. The pushes and
// pops must stay paired in this nesting, or the opacity or clip would leak into the nodes painted
// next.
void Canvas::PaintNode(Node& node, Painter& painter) {
  if (!node.activeSelf || node.opacity <= 0) return;
  const bool fades = node.opacity < 1;
  if (fades) painter.PushOpacity(node.opacity);
  node.Paint(painter);
  if (!node.children.empty()) {
    // The clip starts after the node's own Paint, so it limits the children but not the node
    // itself.
    if (node.clipsChildren) painter.PushClip(node.screenRect);
    for (auto& child : node.children)
      PaintNode(*child, painter);
    if (node.clipsChildren) painter.PopClip();
  }
  if (fades) painter.PopOpacity();
}

// --- Hit testing ---

Node* Canvas::HitTest(Vec2 point) {
  for (size_t i = children.size(); i-- > 0;)
    if (Node* hit = HitTestNode(*children[i], point)) return hit;
  return nullptr;
}

Node* Canvas::HitTestNode(Node& node, Vec2 point) {
  // Clearing blocksPointers takes the whole subtree out of hit testing, not just this node.
  if (!node.activeSelf || !node.blocksPointers) return nullptr;
  // Children cut away by the clip must not take hits, so they are skipped when the point is
  // outside. Without clipping, a child that sticks out of its parent can still be hit.
  if (!node.clipsChildren || node.screenRect.Contains(point)) {
    for (size_t i = node.children.size(); i-- > 0;)
      if (Node* hit = HitTestNode(*node.children[i], point)) return hit;
  }
  return node.HitTest(point) ? &node : nullptr;
}

// Climbs from the hit node to the nearest ancestor that answers yes, so a press on a caption can
// go to the button around it. The canvas itself is never returned.
Node* Canvas::Resolve(Node* hit, bool (Node::*wants)() const) const {
  for (Node* node = hit; node != nullptr && node != this; node = node->parent)
    if ((node->*wants)()) return node;
  return nullptr;
}

// Uses the same lookup as a press, so a point over a child still counts as over the node, while a
// point where another node lies on top does not.
bool Canvas::IsUnder(const Node* node, Vec2 point) {
  return node != nullptr && Resolve(HitTest(point), &Node::WantsPointer) == node;
}

bool Canvas::IsPressed(const Node& node) const {
  for (const PointerTrack& track : tracks)
    if (track.Pressed.Get() == &node) return true;
  return false;
}

// --- Dispatch ---

void Canvas::SetInputEnabled(bool enabled) {
  // The flag changes before any handler runs, so a handler that switches input off again returns
  // here instead of cancelling twice.
  if (inputEnabled == enabled) return;
  inputEnabled = enabled;
  if (!enabled) {
    // Pointers still down are remembered, so their later moves and release are swallowed even if
    // input comes back on first. INT64_MIN marks tracks that have already ended.
    for (const PointerTrack& track : tracks)
      if (track.Id != INT64_MIN) ignoredPointers.push_back(track.Id);
    CancelAllPointers();
    Select(nullptr);
  }
}

void Canvas::Select(Node* node) {
  Node* current = selection.Get();
  if (current == node) return;
  // The new selection is stored before the callbacks. OnDeselect may select something else, and
  // the check below then keeps OnSelect from reaching a node that is no longer selected.
  selection = NodeRef<>(node);
  if (current != nullptr) current->OnDeselect();
  if (node != nullptr && selection.Get() == node) node->OnSelect();
}

namespace {
PointerEvent MakeEvent(int64_t id, Vec2 position, Vec2 start, Vec2 last) {
  return {id, position, start, position - last};
}

}  // namespace

void Canvas::Dispatch(const InputState& input) {
  if (!inputEnabled) {
    // Pointers that are down while dispatch is off are ignored to their end, also once it is back on.
    for (const Pointer& pointer : input.Pointers()) {
      const bool ending = pointer.Phase == PointerPhase::Ended || pointer.Phase == PointerPhase::Cancelled;
      const bool known =
          std::find(ignoredPointers.begin(), ignoredPointers.end(), pointer.Id) != ignoredPointers.end();
      if (!ending && !known) ignoredPointers.push_back(pointer.Id);
      if (ending && known) std::erase(ignoredPointers, pointer.Id);
    }
    return;
  }
  for (const Pointer& pointer : input.Pointers()) {
    lastPointerPosition = pointer.Position;
    auto track = std::find_if(tracks.begin(), tracks.end(),
                              [&pointer](const PointerTrack& t) { return t.Id == pointer.Id; });
    const auto ignored = std::find(ignoredPointers.begin(), ignoredPointers.end(), pointer.Id);
    // If pointer 7 was down while input was off, its moves after switching back on are skipped and
    // its end removes the id. A new Began also removes it, but is then handled as a normal press.
    if (ignored != ignoredPointers.end()) {
      if (pointer.Phase == PointerPhase::Began) {
        ignoredPointers.erase(ignored);  // a new press of that id
      } else {
        if (pointer.Phase == PointerPhase::Ended || pointer.Phase == PointerPhase::Cancelled)
          ignoredPointers.erase(ignored);
        continue;
      }
    }
    switch (pointer.Phase) {
      case PointerPhase::Began:
        if (track != tracks.end()) EndPointer(*track, pointer, true);
        BeginPointer(pointer);
        if (inputEnabled && !(pointer.Position == pointer.StartPosition)) {
          // It moved in the frame it went down.
          track = std::find_if(tracks.begin(), tracks.end(),
                               [&pointer](const PointerTrack& t) { return t.Id == pointer.Id; });
          if (track != tracks.end()) MovePointer(*track, pointer);
        }
        break;
      case PointerPhase::Moved:
        if (track != tracks.end()) MovePointer(*track, pointer);
        break;
      case PointerPhase::Stationary:
        break;
      case PointerPhase::Ended:
        if (track == tracks.end()) {
          // Down and up within one frame (a quick tap on a slow frame): the press, then the release.
          BeginPointer(pointer);
          if (!inputEnabled) return;
          track = std::find_if(tracks.begin(), tracks.end(),
                               [&pointer](const PointerTrack& t) { return t.Id == pointer.Id; });
        }
        if (track != tracks.end()) EndPointer(*track, pointer, false);
        break;
      case PointerPhase::Cancelled:
        if (track != tracks.end()) EndPointer(*track, pointer, true);
        break;
    }
    // Switching input off clears tracks, so the rest of this frame's pointers have nothing left to
    // work on.
    if (!inputEnabled) return;  // a handler switched dispatch off
  }
  // Ended tracks are only marked during the loop, because removing them there would shift the
  // others under references in use.
  std::erase_if(tracks, [](const PointerTrack& t) { return t.Id == INT64_MIN; });

  if (input.WheelDelta() != 0 && lastPointerPosition.X >= 0) {
    Node* hit = HitTest(lastPointerPosition);
    // The wheel goes to the nearest node that accepts drags, so it scrolls the list under the
    // pointer even when the hit is an item inside it.
    if (Node* scroller = Resolve(hit, &Node::WantsDrag)) scroller->OnScroll(input.WheelDelta());
  }

  Node* selected = selection.Get();
  if (selected != nullptr) {
    // A selected node that was deactivated or moved to another canvas loses the selection before
    // it can receive input.
    if (!selected->ActiveInHierarchy() || selected->GetCanvas() != this)
      Select(nullptr);
    else
      selected->OnSelectedInput(input);
  }
}

static void PointerDownHooks(Node& node, const PointerEvent& event,
                             std::vector<std::unique_ptr<Component>>& comps,
                             const std::weak_ptr<const void>& alive) {
  node.OnPointerDown(event);
  for (size_t i = 0; i < comps.size() && !alive.expired(); ++i)
    comps[i]->OnPointerDown(event);
}

static void PointerUpHooks(Node& node, const PointerEvent& event, bool inside,
                           std::vector<std::unique_ptr<Component>>& comps,
                           const std::weak_ptr<const void>& alive) {
  node.OnPointerUp(event, inside);
  for (size_t i = 0; i < comps.size() && !alive.expired(); ++i)
    comps[i]->OnPointerUp(event);
}

void Canvas::BeginPointer(const Pointer& pointer) {
  // The press is where the pointer went down; where it is now is a move after it.
  const Vec2 at = pointer.StartPosition;
  // One hit serves three roles. In a scrolling list the button may become the pressed node and the
  // list the dragger, and MovePointer later decides between them.
  Node* hit = HitTest(at);
  Node* target = Resolve(hit, &Node::WantsPointer);
  Node* dragger = Resolve(hit, &Node::WantsDrag);
  PointerTrack track;
  track.Id = pointer.Id;
  track.Pressed = NodeRef<>(target);
  track.Dragger = NodeRef<>(dragger);
  track.Hovered = NodeRef<>(target);
  track.Start = at;
  track.Last = at;
  // Stored before any handler is called, so IsPressed already reports the target from within its
  // own press handlers.
  tracks.push_back(track);

  // A press anywhere moves the selection: onto a text field, or off it.
  Select(Resolve(hit, &Node::TakesSelection));

  if (target != nullptr) {
    const PointerEvent event = MakeEvent(pointer.Id, at, at, at);
    const std::weak_ptr<const void> alive = target->life;
    target->OnPointerEnter();
    if (!alive.expired()) PointerDownHooks(*target, event, target->components, alive);
  }
}

void Canvas::MovePointer(PointerTrack& track, const Pointer& pointer) {
  // Built before Last is updated, so the event carries the movement since the previous event.
  const PointerEvent event = MakeEvent(pointer.Id, pointer.Position, track.Start, track.Last);
  track.Last = pointer.Position;
  Node* dragger = track.Dragger.Get();
  if (!track.Dragging && dragger != nullptr) {
    const Vec2 moved = pointer.Position - track.Start;
    // The distance is measured from the start of the press, not from the last event, so slow
    // movement adds up. An offset of 3 and 4 pixels counts as 5, and the limit itself does not yet
    // start a drag.
    if (std::hypot(moved.X, moved.Y) > DRAG_THRESHOLD_PIXELS) {
      track.Dragging = true;
      if (Node* pressed = track.Pressed.Get()) {
        // The drag takes the pointer over: the press ends without a click.
        track.Pressed = {};
        const std::weak_ptr<const void> alive = pressed->life;
        PointerUpHooks(*pressed, event, false, pressed->components, alive);
        if (!alive.expired()) pressed->OnPointerExit();
        // The handler switched input off, which cleared tracks, so track no longer refers to a
        // live element.
        if (!inputEnabled) return;
      }
      dragger = track.Dragger.Get();
      if (dragger != nullptr) dragger->OnDragBegin(event);
    }
  }
  if (track.Dragging) {
    // The move that starts a drag sends OnDragBegin and then OnDrag with the same event, so the
    // first stretch of movement is not lost.
    if ((dragger = track.Dragger.Get()) != nullptr) dragger->OnDrag(event);
    return;
  }
  Node* pressed = track.Pressed.Get();
  if (pressed == nullptr) return;
  const bool inside = IsUnder(pressed, pointer.Position);
  // Hovered is either the pressed node or empty, so enter and exit are sent only when the pointer
  // crosses the edge, not on each move.
  const bool wasInside = track.Hovered.Get() == pressed;
  if (inside && !wasInside) {
    track.Hovered = NodeRef<>(pressed);
    pressed->OnPointerEnter();
  } else if (!inside && wasInside) {
    track.Hovered = {};
    pressed->OnPointerExit();
  }
}

// A drag ends with OnDragEnd alone. Otherwise the order is up, exit, click, and the click comes
// only if the pointer is still over the node and was not cancelled.
void Canvas::EndPointer(PointerTrack& track, const Pointer& pointer, bool cancelled) {
  const PointerEvent event = MakeEvent(pointer.Id, pointer.Position, track.Start, track.Last);
  // Take what the track holds before calling out: handlers may start new presses.
  const NodeRef<> pressedRef = track.Pressed;
  const NodeRef<> draggerRef = track.Dragger;
  const bool dragging = track.Dragging;
  track.Id = INT64_MIN;  // removed after the loop in Dispatch
  track.Pressed = {};
  track.Dragger = {};
  track.Hovered = {};
  if (dragging) {
    if (Node* dragger = draggerRef.Get()) dragger->OnDragEnd(event);
    return;
  }
  Node* pressed = pressedRef.Get();
  if (pressed == nullptr) return;
  // Tested before the handlers run, as they may move or hide the node and change the answer.
  const bool inside = !cancelled && IsUnder(pressed, pointer.Position);
  const std::weak_ptr<const void> alive = pressed->life;
  PointerUpHooks(*pressed, event, inside, pressed->components, alive);
  if (alive.expired()) return;
  pressed->OnPointerExit();
  if (inside && !alive.expired()) pressed->OnClick(event);
}

void Canvas::CancelAllPointers() {
  for (PointerTrack& track : tracks) {
    Pointer pointer;
    pointer.Id = track.Id;
    // Ending at the last known position gives the event no movement.
    pointer.Position = track.Last;
    pointer.Phase = PointerPhase::Cancelled;
    EndPointer(track, pointer, true);
  }
  // Needed here because Dispatch returns early once input is off and does not reach its own
  // removal of ended tracks.
  tracks.clear();
}

}  // namespace lattice::app::ui
