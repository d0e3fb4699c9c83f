/*
 * Measures the children of a node and places them in a row, a column or a grid. Sizes come from
 * each child's LayoutElement where it sets them and from measuring the child where it does not.
 * Arrange turns those sizes into fixed rectangles written to each child's transform, which
 * Node::ComputeRect later resolves to the screen. Arrange reads node.Size(), so the node's own
 * rectangle has to be known before its children are arranged. Inactive children and those with
 * IgnoreLayout are passed over both when measuring and when placing.
 */
#include "engine/app/ui/layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/app/ui/node.h"

namespace lattice::app::ui {

bool LayoutGroup::TakesPart(const Node& child) {
  return child.ActiveSelf() && !child.Layout().IgnoreLayout;
}

// A negative component of MinSize means that it is not set, and the measured value takes its
// place. With MinSize {50, -1} and a measured {80, 30} the result is {50, 30}. The child is not
// measured at all when both components are set.
Vec2 LayoutGroup::ChildMin(Node& child, Painter& painter) {
  const LayoutElement& element = std::as_const(child).Layout();
  Vec2 measured{0, 0};
  if (element.MinSize.X < 0 || element.MinSize.Y < 0) measured = child.MeasureMin(painter);
  return {element.MinSize.X >= 0 ? element.MinSize.X : measured.X,
          element.MinSize.Y >= 0 ? element.MinSize.Y : measured.Y};
}

// The preferred size is never smaller than the minimum: a preferred width of 40 with a minimum of
// 60 gives 60. Each axis is settled on its own.
Vec2 LayoutGroup::ChildPreferred(Node& child, Painter& painter) {
  const LayoutElement& element = std::as_const(child).Layout();
  Vec2 measured{0, 0};
  if (element.PreferredSize.X < 0 || element.PreferredSize.Y < 0) {
    measured = child.MeasurePreferred(painter);
    // A child that measures nothing keeps the size it was given.
    if (measured.X <= 0 && !child.GetLayoutGroup()) measured.X = child.Transform().SizeDelta.X;
    // A child with its own layout group is exempt, so a zero measured by that group stands.
    if (measured.Y <= 0 && !child.GetLayoutGroup()) measured.Y = child.Transform().SizeDelta.Y;
  }
  const Vec2 minimum = ChildMin(child, painter);
  return {std::max(minimum.X, element.PreferredSize.X >= 0 ? element.PreferredSize.X : measured.X),
          std::max(minimum.Y, element.PreferredSize.Y >= 0 ? element.PreferredSize.Y : measured.Y)};
}

// Writes the child's resolved size directly, leaving its transform alone and the layout unmarked.
// The value is provisional: ComputeRect overwrites it once the child has been placed.
void LayoutGroup::PresetExtent(Node& child, bool horizontalAxis, float extent) {
  (horizontalAxis ? child.rectSize.X : child.rectSize.Y) = extent;
}

Vec2 LayoutGroup::ChildFlexible(const Node& child) {
  return child.Layout().FlexibleSize;
}

// With both anchors at zero, SizeDelta is the whole size and AnchoredPosition is where the pivot
// lies. For topLeft {10, 20}, size {100, 40} and a centred pivot the position is {60, 40}, from
// which ComputeRect gets back to {10, 20}. The fields are written without the Node setters,
// because those would mark the layout dirty again while it is being arranged.
void LayoutGroup::PlaceChild(Node& child, Vec2 topLeft, Vec2 size) {
  RectTransform& t = child.transform;
  t.AnchorMin = {0, 0};
  t.AnchorMax = {0, 0};
  t.SizeDelta = size;
  t.AnchoredPosition = topLeft + size * t.Pivot;
}

namespace {
float Along(Vec2 v, bool horizontal) {
  return horizontal ? v.X : v.Y;
}
float Across(Vec2 v, bool horizontal) {
  return horizontal ? v.Y : v.X;
}
Vec2 Make(float along, float across, bool horizontal) {
  return horizontal ? Vec2{along, across} : Vec2{across, along};
}
// 0 start, 0.5 middle, 1 end of an axis for an alignment.
float AlignX(Alignment a) {
  // Relies on the alignments being numbered row by row, three to a row: value 5 is column 2 and
  // row 1, so AlignX gives 1 and AlignY gives 0.5.
  const int column = static_cast<int>(a) % 3;
  return static_cast<float>(column) * 0.5f;
}
float AlignY(Alignment a) {
  const int row = static_cast<int>(a) / 3;
  return static_cast<float>(row) * 0.5f;
}
}  // namespace

// Adds up sizes along the run and takes the largest across it. In a row, three children 100 wide
// with a spacing of 10 need 320 plus the padding.
Vec2 LinearLayoutGroup::Measure(Node& node, Painter& painter, bool preferred) {
  float along = 0, across = 0;
  int count = 0;
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    Node& child = node.Child(i);
    if (!TakesPart(child)) continue;
    const Vec2 size = preferred ? ChildPreferred(child, painter) : ChildMin(child, painter);
    along += Along(size, horizontal);
    across = std::max(across, Across(size, horizontal));
    ++count;
  }
  // Without the test, an empty group would subtract one spacing, as count - 1 would be -1.
  if (count > 1) along += Spacing * static_cast<float>(count - 1);
  const Vec2 padding{Pad.Left + Pad.Right, Pad.Top + Pad.Bottom};
  return Make(along, across, horizontal) + padding;
}

Vec2 LinearLayoutGroup::MinSize(Node& node, Painter& painter) {
  return Measure(node, painter, false);
}
Vec2 LinearLayoutGroup::PreferredSize(Node& node, Painter& painter) {
  return Measure(node, painter, true);
}

// Works in two passes over the same children: the first totals sizes and flexible weights, the
// second hands out the spare space and places each child at a moving cursor.
void LinearLayoutGroup::Arrange(Node& node, Painter& painter) {
  const Vec2 inner{node.Size().X - Pad.Left - Pad.Right, node.Size().Y - Pad.Top - Pad.Bottom};
  const bool controlAlong = horizontal ? ChildControlWidth : ChildControlHeight;
  const bool controlAcross = horizontal ? ChildControlHeight : ChildControlWidth;
  const bool expandAlong = horizontal ? ChildForceExpandWidth : ChildForceExpandHeight;
  const bool expandAcross = horizontal ? ChildForceExpandHeight : ChildForceExpandWidth;

  // Children stretched across get that extent before they are measured, so wrapped text in a column
  // measures its height at the width it will have.
  if (controlAcross) {
    for (size_t i = 0; i < node.ChildCount(); ++i) {
      Node& child = node.Child(i);
      if (!TakesPart(child) || !(expandAcross || Across(ChildFlexible(child), horizontal) > 0)) continue;
      PresetExtent(child, !horizontal, Across(inner, horizontal));
    }
  }
  float total = 0, flexible = 0;
  int count = 0;
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    Node& child = node.Child(i);
    if (!TakesPart(child)) continue;
    // Has to agree with mainSize in the second pass; otherwise the run would not add up to the
    // space that was computed for it.
    const Vec2 size = controlAlong ? ChildPreferred(child, painter) : child.Transform().SizeDelta;
    total += Along(size, horizontal);
    // Forced expansion gives each child a weight of at least 1, so children with no flexible size
    // still take equal shares.
    flexible += expandAlong ? std::max(1.0f, Along(ChildFlexible(child), horizontal))
                            : Along(ChildFlexible(child), horizontal);
    ++count;
  }
  if (count == 0) return;
  total += Spacing * static_cast<float>(count - 1);
  const float spare = Along(inner, horizontal) - total;
  // Children whose size along the run is not controlled keep their SizeDelta, so spare space is
  // then left to the alignment.
  const bool share = spare > 0 && flexible > 0 && controlAlong;
  // Leftover space (nothing flexible) positions the run by the alignment.
  const float align = horizontal ? AlignX(ChildAlignment) : AlignY(ChildAlignment);
  const float alignAcross = horizontal ? AlignY(ChildAlignment) : AlignX(ChildAlignment);
  // A shared run fills the inner extent and starts at 0. A run that is too long also starts at 0,
  // so it overflows at the end only. Otherwise a spare of 100 with middle alignment starts it at
  // 50.
  float cursor = (share || spare <= 0) ? 0 : spare * align;

  for (size_t i = 0; i < node.ChildCount(); ++i) {
    Node& child = node.Child(i);
    if (!TakesPart(child)) continue;
    const Vec2 preferred = ChildPreferred(child, painter);
    float mainSize =
        controlAlong ? Along(preferred, horizontal) : Along(child.Transform().SizeDelta, horizontal);
    if (share) {
      const float weight = expandAlong ? std::max(1.0f, Along(ChildFlexible(child), horizontal))
                                       : Along(ChildFlexible(child), horizontal);
      // With a spare of 90 and weights 1 and 2, the children grow by 30 and 60.
      mainSize += spare * weight / flexible;
    }
    const float innerAcross = Across(inner, horizontal);
    float crossSize =
        controlAcross ? Across(preferred, horizontal) : Across(child.Transform().SizeDelta, horizontal);
    if (controlAcross && (expandAcross || Across(ChildFlexible(child), horizontal) > 0))
      crossSize = innerAcross;
    // A child of 40 in an inner extent of 100 sits at 30 when centred; a stretched child always
    // gets 0.
    const float crossPos = (innerAcross - crossSize) * alignAcross;
    const Vec2 topLeft = Make(cursor, crossPos, horizontal) + Vec2{Pad.Left, Pad.Top};
    PlaceChild(child, topLeft, Make(mainSize, crossSize, horizontal));
    cursor += mainSize + Spacing;
  }
}

// The result is at least 1, which the callers need because they divide by it.
int GridLayoutGroup::Columns(Node& node, int childCount) const {
  if (childCount <= 0) return 1;
  switch (Fit) {
    case Constraint::FixedColumnCount:
      return std::max(1, Count);
    case Constraint::FixedRowCount: {
      const int rows = std::max(1, Count);
      // Rounds up, so that 7 children in 3 rows get 3 columns.
      return (childCount + rows - 1) / rows;
    }
    case Constraint::Flexible: {
      const float width = node.Size().X - Pad.Left - Pad.Right;
      // n cells have only n - 1 gaps, so one spacing is added to the width before dividing. A
      // width of 320 with cells of 100 and a spacing of 10 gives 330 / 110 = 3.
      const int fit = static_cast<int>(std::floor((width + CellSpacing.X) / (CellSize.X + CellSpacing.X)));
      return std::clamp(fit, 1, childCount);
    }
  }
  return 1;
}

// Must apply the same test as TakesPart, because Arrange sizes the grid by this count and then
// fills it using TakesPart.
static int CountParts(Node& node) {
  int count = 0;
  for (size_t i = 0; i < node.ChildCount(); ++i)
    if (node.Child(i).ActiveSelf() && !std::as_const(node.Child(i)).Layout().IgnoreLayout) ++count;
  return count;
}

// With no children the height is only the padding, while the width still holds one column. In
// Flexible mode the outcome depends on the node's current width through Columns.
Vec2 GridLayoutGroup::PreferredSize(Node& node, Painter& painter) {
  (void)painter;
  const int count = CountParts(node);
  const int columns = Columns(node, count);
  const int rows = count == 0 ? 0 : (count + columns - 1) / columns;
  const auto extent = [](int cells, float cell, float spacing) {
    return cells <= 0 ? 0.0f : static_cast<float>(cells) * cell + static_cast<float>(cells - 1) * spacing;
  };
  return {extent(columns, CellSize.X, CellSpacing.X) + Pad.Left + Pad.Right,
          extent(rows, CellSize.Y, CellSpacing.Y) + Pad.Top + Pad.Bottom};
}

Vec2 GridLayoutGroup::MinSize(Node& node, Painter& painter) {
  return PreferredSize(node, painter);
}

void GridLayoutGroup::Arrange(Node& node, Painter& painter) {
  const int count = CountParts(node);
  if (count == 0) return;
  const int columns = Columns(node, count);
  const int rows = (count + columns - 1) / columns;
  // Five fixed columns with three children occupy only three, and the alignment should act on the
  // cells in use.
  const int usedColumns = std::min(columns, count);
  const float gridWidth =
      static_cast<float>(usedColumns) * CellSize.X + static_cast<float>(usedColumns - 1) * CellSpacing.X;
  const float gridHeight =
      static_cast<float>(rows) * CellSize.Y + static_cast<float>(rows - 1) * CellSpacing.Y;
  (void)painter;
  // An inner width of 400 around a 320 wide grid leaves 80, so centring moves the grid 40 to the
  // right of the padding.
  const float startX = Pad.Left + (node.Size().X - Pad.Left - Pad.Right - gridWidth) * AlignX(ChildAlignment);
  const float startY = Pad.Top + (node.Size().Y - Pad.Top - Pad.Bottom - gridHeight) * AlignY(ChildAlignment);
  int index = 0;
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    Node& child = node.Child(i);
    if (!TakesPart(child)) continue;
    // The index counts placed children and not positions in the child list, so a skipped child
    // leaves no hole in the grid.
    const int column = index % columns;
    const int row = index / columns;
    PlaceChild(child,
               {startX + static_cast<float>(column) * (CellSize.X + CellSpacing.X),
                startY + static_cast<float>(row) * (CellSize.Y + CellSpacing.Y)},
               CellSize);
    ++index;
  }
}

}  // namespace lattice::app::ui
