// Layout groups: a node with a layout group places its active children (those not IgnoreLayout) itself,
// so a screen states structure rather than coordinates. Children are measured (LayoutElement values,
// else the child's own measure), then placed inside the node's rectangle minus its padding. Placed
// children get top-left anchors; their AnchoredPosition and SizeDelta are written by the group.
#pragma once

#include "engine/app/geometry.h"
#include "engine/app/painter.h"

namespace lattice::app::ui {

class Node;

struct Padding {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;  // reference units
};

// Where a row or column of children sits when it does not fill the node.
enum class Alignment : uint8_t {
  TopLeft,
  Top,
  TopRight,
  Left,
  Center,
  Right,
  BottomLeft,
  Bottom,
  BottomRight,
};

class LayoutGroup {
 public:
  virtual ~LayoutGroup() = default;

  Padding Pad;
  float Spacing = 0;  // reference units between children
  Alignment ChildAlignment = Alignment::TopLeft;

  // The group's measure of its children (padding included), in reference units.
  virtual Vec2 MinSize(Node& node, Painter& painter) = 0;
  virtual Vec2 PreferredSize(Node& node, Painter& painter) = 0;
  // Places the children inside `node`'s current size.
  virtual void Arrange(Node& node, Painter& painter) = 0;

 protected:
  // Puts `child` at `topLeft` with `size` (reference units in the parent), anchored top left; keeps its
  // pivot, scale and LocalOffset. Does not mark layout dirty (the pass is running).
  static void PlaceChild(Node& child, Vec2 topLeft, Vec2 size);
  // The child's min, preferred and flexible sizes as a layout sees them.
  static Vec2 ChildMin(Node& child, Painter& painter);
  static Vec2 ChildPreferred(Node& child, Painter& painter);
  static Vec2 ChildFlexible(const Node& child);
  static bool TakesPart(const Node& child);  // active and not IgnoreLayout
  // Gives a child its extent on one axis ahead of measuring it (wrapped text measures at its width).
  static void PresetExtent(Node& child, bool horizontalAxis, float extent);
};

// A row (horizontal) or a column (vertical). On the main axis children get their preferred size, then a
// share of the spare space by flexible size; on the cross axis they fill when ChildForceExpand... is
// set, else take their preferred size and are aligned.
class LinearLayoutGroup : public LayoutGroup {
 public:
  explicit LinearLayoutGroup(bool horizontalAxis) : horizontal(horizontalAxis) {}

  bool ChildControlWidth = true;        // the group sets the children's widths
  bool ChildControlHeight = true;       // the group sets the children's heights
  bool ChildForceExpandWidth = false;   // children share the spare width (as if flexible 1)
  bool ChildForceExpandHeight = false;  // children share the spare height

  Vec2 MinSize(Node& node, Painter& painter) override;
  Vec2 PreferredSize(Node& node, Painter& painter) override;
  void Arrange(Node& node, Painter& painter) override;

 private:
  Vec2 Measure(Node& node, Painter& painter, bool preferred);
  bool horizontal;
};

class HorizontalLayoutGroup : public LinearLayoutGroup {
 public:
  HorizontalLayoutGroup() : LinearLayoutGroup(true) {}
};

class VerticalLayoutGroup : public LinearLayoutGroup {
 public:
  VerticalLayoutGroup() : LinearLayoutGroup(false) {}
};

// Cells of one size in rows (left to right, then down) or columns.
class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Constraint : uint8_t { Flexible, FixedColumnCount, FixedRowCount };

  Vec2 CellSize{100, 100};                // reference units
  Vec2 CellSpacing{0, 0};                 // reference units between cells
  Constraint Fit = Constraint::Flexible;  // Flexible: as many columns as the width holds
  int Count = 2;                          // columns or rows for the fixed constraints

  Vec2 MinSize(Node& node, Painter& painter) override;
  Vec2 PreferredSize(Node& node, Painter& painter) override;
  void Arrange(Node& node, Painter& painter) override;

 private:
  int Columns(Node& node, int childCount) const;
};

}  // namespace lattice::app::ui
