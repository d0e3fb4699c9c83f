/*
 * Turns rectangles and collider shapes into the circle, line and polygon calls of a listener,
 * which must be set because it is used unchecked.
 */
#include "engine/physics/debug_draw.h"

#include "engine/physics/detail/world_shape.h"

namespace lattice {

void DebugDraw2D::DrawRectangle(FixedVec2 center, FixedVec2 size, DebugColor color) const {
  // The shift drops an odd raw unit: a size of 5 gives a half of 2 and a rectangle 4 wide.
  const FixedVec2 half{size.X >> 1, size.Y >> 1};
  const FixedVec2 corners[4] = {center - half,
                                {center.X + half.X, center.Y - half.Y},
                                center + half,
                                {center.X - half.X, center.Y + half.Y}};
  listener->Polygon(corners, color);
}

void DebugDraw2D::DrawShape(const Shape2D& shape, const Transform2D& pose, DebugColor color) const {
  // An invalid shape draws nothing.
  if (ValidateShape(shape) != ShapeError::None) return;
  const detail::WorldShape world = detail::MakeWorldShape(shape, pose.Position, pose.Rotation);
  if (world.IsRound()) {
    listener->Circle(world.Center(), world.Radius, color);
  } else if (world.VertexCount == 2) {
    // Two vertices enclose no area, so they are drawn as a segment.
    listener->Line(world.Vertices[0], world.Vertices[1], color);
  } else {
    listener->Polygon(std::span<const FixedVec2>(world.Vertices, static_cast<size_t>(world.VertexCount)),
                      color);
  }
}

}  // namespace lattice
