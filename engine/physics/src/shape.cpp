/*
 * Builds local-space collision shapes and decides whether they may enter the physics world. The
 * factories never refuse input: they only store values, with polygon vertices also put in
 * counter-clockwise order. ValidateShape then checks size, range and geometry, and ToString turns
 * its verdict into text. The geometric tests work on raw fixed-point integers widened to 128 bits,
 * so no rounding can tip a nearly straight corner either way.
 */
#include "engine/physics/shape.h"

#include <algorithm>

#include "engine/fixed/int128.h"

namespace lattice {
namespace {

// 4096 units with 16 fractional bits, which is 2^28 raw. Differences of two coordinates in range
// stay within 2^29, and their products within 2^58.
constexpr int64_t MAX_LOCAL_RAW = int64_t{4096} << 16;

bool InLocalRange(Fixed v) {
  return v.Raw >= -MAX_LOCAL_RAW && v.Raw <= MAX_LOCAL_RAW;
}
bool InLocalRange(FixedVec2 v) {
  return InLocalRange(v.X) && InLocalRange(v.Y);
}

// Twice the signed area of the triangle (o, a, b), exact.
Int128 Cross3(FixedVec2 o, FixedVec2 a, FixedVec2 b) {
  const Int128 ax = a.X.Raw - o.X.Raw, ay = a.Y.Raw - o.Y.Raw;
  const Int128 bx = b.X.Raw - o.X.Raw, by = b.Y.Raw - o.Y.Raw;
  return ax * by - ay * bx;
}

// Sums a fan of triangles around points[0]; the sign gives the winding, positive for
// counter-clockwise. Fewer than three points give zero.
Int128 TwiceSignedArea(const FixedVec2* points, int count) {
  Int128 area = 0;
  for (int i = 1; i + 1 < count; ++i)
    area += Cross3(points[0], points[i], points[i + 1]);
  return area;
}

}  // namespace

Shape2D Shape2D::Box(FixedVec2 halfExtents) {
  Shape2D shape;
  shape.Type = ShapeType::Box;
  shape.Extents = halfExtents;
  return shape;
}

Shape2D Shape2D::Circle(Fixed radius) {
  Shape2D shape;
  shape.Type = ShapeType::Circle;
  shape.Radius = radius;
  return shape;
}

Shape2D Shape2D::Polygon(std::span<const FixedVec2> points) {
  Shape2D shape;
  shape.Type = ShapeType::Polygon;
  const size_t count = std::min<size_t>(points.size(), MAX_POLYGON_VERTICES);
  // A longer list keeps its count, which ValidateShape rejects, rather than being cut silently.
  shape.VertexCount = static_cast<int32_t>(points.size());
  std::copy_n(points.begin(), count, shape.Vertices);
  // Clockwise input is reversed, so callers may list vertices either way round. For (0,0), (0,1),
  // (1,0) the only term is 0*0 - 1*1, which is negative, so the order becomes (1,0), (0,1), (0,0).
  // A zero area is left alone and fails the convexity test later.
  if (TwiceSignedArea(shape.Vertices, static_cast<int>(count)) < 0)
    std::reverse(shape.Vertices, shape.Vertices + count);
  return shape;
}

Shape2D Shape2D::Segment(FixedVec2 a, FixedVec2 b) {
  Shape2D shape;
  shape.Type = ShapeType::Segment;
  shape.VertexCount = 2;
  shape.Vertices[0] = a;
  shape.Vertices[1] = b;
  return shape;
}

// Returns the first problem found, so size is reported before range and range before geometry. A
// type that matches no case, like None, leaves the switch and ends as UnknownType.
ShapeError ValidateShape(const Shape2D& shape) {
  switch (shape.Type) {
    case ShapeType::Box:
      if (shape.Extents.X.Raw <= 0 || shape.Extents.Y.Raw <= 0) return ShapeError::NonPositiveSize;
      if (!InLocalRange(shape.Extents)) return ShapeError::TooLarge;
      return ShapeError::None;
    case ShapeType::Circle:
      if (shape.Radius.Raw <= 0) return ShapeError::NonPositiveSize;
      if (!InLocalRange(shape.Radius)) return ShapeError::TooLarge;
      return ShapeError::None;
    case ShapeType::Segment:
      if (shape.VertexCount != 2) return ShapeError::VertexCount;
      if (!InLocalRange(shape.Vertices[0]) || !InLocalRange(shape.Vertices[1])) return ShapeError::TooLarge;
      if (shape.Vertices[0] == shape.Vertices[1]) return ShapeError::DegenerateSegment;
      return ShapeError::None;
    case ShapeType::Polygon: {
      const int count = shape.VertexCount;
      // The count must be checked before the loops, because Polygon stores the full input length
      // even when it exceeds the Vertices array.
      if (count < 3 || count > MAX_POLYGON_VERTICES) return ShapeError::VertexCount;
      for (int i = 0; i < count; ++i) {
        if (!InLocalRange(shape.Vertices[i])) return ShapeError::TooLarge;
      }
      // Strictly convex and counter-clockwise: every other vertex lies strictly left of every edge.
      for (int i = 0; i < count; ++i) {
        const FixedVec2 a = shape.Vertices[i];
        const FixedVec2 b = shape.Vertices[(i + 1) % count];
        for (int j = 0; j < count; ++j) {
          if (j == i || j == (i + 1) % count) continue;
          // Testing every vertex against every edge, not just neighbouring corners, also rejects
          // star outlines that turn left at each corner but wind round twice. Zero counts as a
          // failure, so repeated points and three vertices in a line are refused.
          if (Cross3(a, b, shape.Vertices[j]) <= 0) return ShapeError::NotConvex;
        }
      }
      return ShapeError::None;
    }
    case ShapeType::None:
      break;
  }
  return ShapeError::UnknownType;
}

std::string_view ToString(ShapeError error) {
  switch (error) {
    case ShapeError::None:
      return "valid";
    case ShapeError::UnknownType:
      return "unknown shape type";
    case ShapeError::NonPositiveSize:
      return "box extents and circle radius must be positive";
    case ShapeError::VertexCount:
      return "a polygon needs 3 to 8 vertices and a segment exactly 2";
    case ShapeError::NotConvex:
      return "polygon vertices must form a strictly convex outline";
    case ShapeError::DegenerateSegment:
      return "segment end points must differ";
    case ShapeError::TooLarge:
      return "shape coordinates must stay within +-4096 units";
  }
  return "unknown shape error";
}

}  // namespace lattice
