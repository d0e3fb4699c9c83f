// Canvas: the root of a UI tree. It scales the reference resolution to the screen, lays the tree out
// (only when something changed), paints it, and dispatches pointers to it.
//
// Scaler: the reference is 1920x1080 in landscape and 1080x1920 in portrait (the canvas follows the
// screen's orientation), and the scale factor blends matching the width and matching the height
// (MatchWidthOrHeight 0 = width, 1 = height, in log space), so both orientations compose rather than
// shrink. The canvas's own size in reference units is the screen size divided by the scale factor.
//
// Safe area: the platform's safe rectangle (screen pixels), or a simulated one from insets (tests, the
// developer switch). SafeArea() is what panels conform to (the safe-area component reads it).
//
// Pointer dispatch (Dispatch, once per frame after input is polled): a press hits the topmost active
// node under it (reverse paint order, clipped by ClipsChildren ancestors, skipping subtrees that do not
// BlocksPointers) and goes to the nearest node there or above that WantsPointer. Moving beyond the drag
// threshold hands the pointer to the nearest WantsDrag node (if any) and cancels the press; releasing
// over the pressed node clicks it, elsewhere it does not. A press selects the nearest TakesSelection node
// (or clears the selection). SetInputEnabled(false) stops all dispatch and cancels presses; a pointer
// that went down while it was off stays ignored until it lifts. A pointer that went down and up within
// one frame is pressed and released in that frame's dispatch (a quick tap on a slow frame still clicks).
#pragma once

#include <vector>

#include "engine/app/frame_clock.h"
#include "engine/app/input_state.h"
#include "engine/app/painter.h"
#include "engine/app/ui/node.h"

namespace lattice::app::ui {

struct Insets {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;  // screen pixels
};

class Canvas : public Node {
 public:
  static constexpr Vec2 REFERENCE_RESOLUTION{1920, 1080};
  static constexpr float DRAG_THRESHOLD_PIXELS = 12;  // movement that turns a press into a drag

  explicit Canvas(std::string name = "Canvas");
  ~Canvas() override;

  // --- Screen and scaler ---
  void SetScreenSize(Vec2 pixels);
  Vec2 ScreenSize() const { return screenSize; }
  bool IsPortrait() const { return screenSize.Y > screenSize.X; }
  void SetMatchWidthOrHeight(float match);           // 0..1
  float ScaleFactor() const { return scaleFactor; }  // screen pixels per reference unit
  Vec2 ReferenceResolution() const;                  // oriented like the screen

  // --- Safe area ---
  void SetPlatformSafeArea(Rect pixels);           // what the device reports (the whole screen if unset)
  void SetSimulatedSafeAreaInsets(Insets insets);  // overrides the platform's while enabled
  void SetSafeAreaSimulation(bool enabled);
  bool SafeAreaSimulated() const { return simulateSafeArea; }
  Rect SafeArea() const;  // screen pixels

  // --- Per frame ---
  // Components' OnFrame and nodes' OnFrame (active ones, tree order).
  void Update(const FrameClock& clock);
  // Pointers, wheel and the selection's typed input.
  void Dispatch(const InputState& input);
  // Recomputes layout and rectangles if anything changed since the last pass; `painter` measures text.
  void Layout(Painter& painter);
  void ForceLayout(Painter& painter);  // recompute now even if nothing is marked dirty
  // Lays out if needed, then draws the tree.
  void PaintTree(Painter& painter);

  bool LayoutDirty() const { return layoutDirty; }

  // --- Input control ---
  void SetInputEnabled(bool enabled);  // the debug menu switches UI dispatch off
  bool InputEnabled() const { return inputEnabled; }
  Node* Selection() const { return selection.Get(); }
  void Select(Node* node);  // null clears
  // The topmost node under `point` that a press would reach (the WantsPointer resolution not applied).
  // Node's own test (whether the canvas itself is hit) stays visible beside it.
  using Node::HitTest;
  Node* HitTest(Vec2 point);
  // Nodes that a pointer currently holds pressed (for the press-feedback effects and tests).
  bool IsPressed(const Node& node) const;

  // Popups (drop-down lists) live here, above everything else.
  Node& OverlayLayer() { return *overlay; }

 private:
  friend class Node;
  struct PointerTrack {
    int64_t Id = 0;
    NodeRef<> Pressed;  // the node that took the press
    NodeRef<> Dragger;  // the node that would take a drag
    NodeRef<> Hovered;
    Vec2 Start;
    Vec2 Last;
    bool Dragging = false;
  };

  void LayoutNode(Node& node, Painter& painter);
  void PaintNode(Node& node, Painter& painter);
  Node* HitTestNode(Node& node, Vec2 point);
  void BeginPointer(const Pointer& pointer);
  void MovePointer(PointerTrack& track, const Pointer& pointer);
  void EndPointer(PointerTrack& track, const Pointer& pointer, bool cancelled);
  void CancelAllPointers();
  void UpdateNode(Node& node, const FrameClock& clock);
  void Rescale();
  void KeepOverlayOnTop();  // the overlay stays the last child whatever else is added or reordered
  Node* Resolve(Node* hit, bool (Node::*wants)() const) const;  // nearest self-or-ancestor that wants it
  bool IsUnder(const Node* node, Vec2 point);                   // a press at `point` would reach `node`

  Vec2 screenSize{1920, 1080};
  float matchWidthOrHeight = 0.5f;
  float scaleFactor = 1;
  Rect platformSafeArea{0, 0, -1, -1};
  Insets simulatedInsets;
  bool simulateSafeArea = false;
  bool layoutDirty = true;
  bool inputEnabled = true;
  NodeRef<> selection;
  Node* overlay = nullptr;
  std::vector<PointerTrack> tracks;
  std::vector<int64_t> ignoredPointers;  // went down while dispatch was off: ignored until they end
  Vec2 lastPointerPosition{-1, -1};      // for the wheel
};

}  // namespace lattice::app::ui
