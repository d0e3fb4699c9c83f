// Collision shapes in local space: box, circle, convex polygon and segment. A shape is a plain
// fixed-size record (no padding) so that colliders holding one can live in the frame.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "engine/fixed/vec.h"

namespace lattice {

enum class ShapeType : int32_t {
  None = 0,
  Box = 1,      // Extents: half width and half height
  Circle = 2,   // Radius
  Polygon = 3,  // Vertices[0..VertexCount), convex, counter-clockwise
  Segment = 4,  // Vertices[0] to Vertices[1]
};

inline constexpr int MAX_POLYGON_VERTICES = 8;

struct Shape2D {
  ShapeType Type = ShapeType::None;
  int32_t VertexCount = 0;                        // Polygon: 3..8; Segment: 2; otherwise 0
  FixedVec2 Extents;                              // Box: half extents, units
  Fixed Radius;                                   // Circle: radius, units
  FixedVec2 Vertices[MAX_POLYGON_VERTICES] = {};  // Polygon and Segment: local points, units

  static Shape2D Box(FixedVec2 halfExtents);
  static Shape2D Circle(Fixed radius);
  // Orders the points counter-clockwise; check the result with ValidateShape.
  static Shape2D Polygon(std::span<const FixedVec2> points);
  static Shape2D Segment(FixedVec2 a, FixedVec2 b);

  constexpr bool operator==(const Shape2D&) const = default;
};

static_assert(std::is_trivially_copyable_v<Shape2D> && std::has_unique_object_representations_v<Shape2D>);

enum class ShapeError {
  None,
  UnknownType,        // Type is not one of the shape kinds
  NonPositiveSize,    // box extent or circle radius <= 0
  VertexCount,        // polygon outside 3..8 vertices, or a segment whose count is not 2
  NotConvex,          // polygon not strictly convex and counter-clockwise
  DegenerateSegment,  // segment end points coincide
  TooLarge,           // a coordinate outside the supported local range (+-4096 units)
};

// Checks a shape before it is used; queries on an invalid shape give no contacts.
ShapeError ValidateShape(const Shape2D& shape);
std::string_view ToString(ShapeError error);

}  // namespace lattice
