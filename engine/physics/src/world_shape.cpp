/*
 * Converts a local shape with a position and rotation into the world-space form used for
 * collision: vertices, outward face normals, plane offsets and bounds. FillWorldShape places the
 * vertices and adds the faces for each type, then ComputeOffsets and ComputeBounds derive the rest
 * from them. That order matters, as both read the finished vertices. Circles and points have one
 * vertex and no faces. Translated moves a finished shape without rebuilding it.
 */
#include "engine/physics/detail/world_shape.h"

#include "engine/fixed/fixed_math.h"
#include "engine/physics/detail/exact.h"

namespace lattice::detail {
namespace {

// Counter-clockwise rotation by a precomputed sine and cosine.
FixedVec2 Turn(FixedVec2 v, Fixed sine, Fixed cosine) {
  if (sine.Raw == 0 && cosine.Raw == Fixed::ONE_RAW) return v;
  return {v.X * cosine - v.Y * sine, v.X * sine + v.Y * cosine};
}

// Unit outward normal of a counter-clockwise edge a -> b: the edge turned clockwise.
FixedVec2 EdgeNormal(FixedVec2 a, FixedVec2 b) {
  const FixedVec2 edge = b - a;
  // For a bottom edge running along (1, 0) this gives (0, -1), pointing down and away from the
  // interior.
  return FPMath::Normalize({edge.Y, -edge.X});
}

// Sets each face's plane at the largest projection of the vertices on its normal. Rotated normals
// and vertices are rounded, so an edge's own end points need not project farthest; taking the
// maximum keeps every vertex on or behind the plane. Offsets carry 32 fractional bits, as products
// of two 16-bit fractions.
void ComputeOffsets(WorldShape& shape) {
  for (int f = 0; f < shape.FaceCount; ++f) {
    Int128 support = DotQ32(shape.Normals[f], shape.Vertices[0]);
    for (int i = 1; i < shape.VertexCount; ++i) {
      const Int128 d = DotQ32(shape.Normals[f], shape.Vertices[i]);
      if (d > support) support = d;
    }
    shape.Offsets[f] = static_cast<int64_t>(support);
  }
}

// Needs at least one vertex. The radius widens the box for circles and is zero for the other
// types.
void ComputeBounds(WorldShape& shape) {
  FixedVec2 lo = shape.Vertices[0];
  FixedVec2 hi = shape.Vertices[0];
  for (int i = 1; i < shape.VertexCount; ++i) {
    lo = {FPMath::Min(lo.X, shape.Vertices[i].X), FPMath::Min(lo.Y, shape.Vertices[i].Y)};
    hi = {FPMath::Max(hi.X, shape.Vertices[i].X), FPMath::Max(hi.Y, shape.Vertices[i].Y)};
  }
  const FixedVec2 r{shape.Radius, shape.Radius};
  shape.Bounds = {lo - r, hi + r};
}

void AddFace(WorldShape& shape, FixedVec2 normal, int from, int to) {
  const int face = shape.FaceCount++;
  shape.Normals[face] = normal;
  shape.FaceFrom[face] = static_cast<uint8_t>(from);
  shape.FaceTo[face] = static_cast<uint8_t>(to);
}

}  // namespace

FixedVec2 ColliderCenter(FixedVec2 position, Fixed rotation, FixedVec2 offset) {
  if (offset == FixedVec2{}) return position;
  Fixed sine, cosine;
  FPMath::SinCos(rotation, sine, cosine);
  return position + Turn(offset, sine, cosine);
}

namespace {

// Fills a shape that is all zeros (as constructed), so that every unused slot stays zero.
void FillWorldShape(WorldShape& world, const Shape2D& shape, FixedVec2 position, Fixed rotation) {
  Fixed sine, cosine;
  // An unrotated shape takes a cosine of exactly one without going through SinCos, which also lets
  // Turn return its vertices untouched.
  if (rotation.Raw == 0) {
    cosine = FixedConst::One;
  } else {
    FPMath::SinCos(rotation, sine, cosine);
  }
  switch (shape.Type) {
    case ShapeType::Box: {
      // The box's own axes give its normals, so an unrotated box has exact ones.
      const FixedVec2 axisX{cosine, sine};
      const FixedVec2 axisY{-sine, cosine};
      const FixedVec2 ex = axisX * shape.Extents.X;
      const FixedVec2 ey = axisY * shape.Extents.Y;
      // Corners run counter-clockwise from the lower left, and face f starts at corner f. Extents
      // (2, 1) at (10, 5) without rotation give (8,4), (12,4), (12,6), (8,6). Face 0 then has
      // normal (0, -1) and, from corners 0 and 2, takes the larger of -4 and -6 as its offset.
      world.VertexCount = 4;
      world.Vertices[0] = position - ex - ey;
      world.Vertices[1] = position + ex - ey;
      world.Vertices[2] = position + ex + ey;
      world.Vertices[3] = position - ex + ey;
      AddFace(world, -axisY, 0, 1);
      AddFace(world, axisX, 1, 2);
      AddFace(world, axisY, 2, 3);
      AddFace(world, -axisX, 3, 0);
      if (rotation.Raw == 0) {
        // Axis-aligned: along each normal the four corners take only two values, those of the face's
        // first corner and of the opposite one, so two products give the plane the general pass finds.
        for (int f = 0; f < 4; ++f) {
          const Int128 own = DotQ32(world.Normals[f], world.Vertices[f]);
          const Int128 opposite = DotQ32(world.Normals[f], world.Vertices[(f + 2) % 4]);
          world.Offsets[f] = static_cast<int64_t>(own > opposite ? own : opposite);
        }
        ComputeBounds(world);
        return;
      }
      break;
    }
    case ShapeType::Circle:
      world.VertexCount = 1;
      world.Vertices[0] = position;
      world.Radius = shape.Radius;
      break;
    case ShapeType::Polygon: {
      // A count outside the array's range becomes a bare point at the position, so the loops below
      // never index past the vertices.
      if (shape.VertexCount < 3 || shape.VertexCount > MAX_POLYGON_VERTICES) {
        world = MakePoint(position);
        return;
      }
      world.VertexCount = shape.VertexCount;
      for (int i = 0; i < shape.VertexCount; ++i) {
        world.Vertices[i] = position + Turn(shape.Vertices[i], sine, cosine);
      }
      for (int i = 0; i < shape.VertexCount; ++i) {
        const int next = (i + 1) % shape.VertexCount;
        // Normals come from the placed vertices, not from rotated local normals, so they match the
        // edges as rounded.
        AddFace(world, EdgeNormal(world.Vertices[i], world.Vertices[next]), i, next);
      }
      break;
    }
    case ShapeType::Segment: {
      world.VertexCount = 2;
      world.Vertices[0] = position + Turn(shape.Vertices[0], sine, cosine);
      world.Vertices[1] = position + Turn(shape.Vertices[1], sine, cosine);
      // A segment has no area, so it gets a face on either side and a cap at each end, whose from
      // and to are the same vertex. For (0,0) to (4,0) the caps lie at offsets 4 along (1,0) and 0
      // along (-1,0). Without them its planes would describe an endless line.
      const FixedVec2 side = EdgeNormal(world.Vertices[0], world.Vertices[1]);
      const FixedVec2 along = FPMath::Normalize(world.Vertices[1] - world.Vertices[0]);
      AddFace(world, side, 0, 1);
      AddFace(world, -side, 1, 0);
      AddFace(world, along, 1, 1);
      AddFace(world, -along, 0, 0);
      break;
    }
    case ShapeType::None:
      world.VertexCount = 1;
      world.Vertices[0] = position;
      break;
  }
  ComputeOffsets(world);
  ComputeBounds(world);
}

}  // namespace

WorldShape MakeWorldShape(const Shape2D& shape, FixedVec2 position, Fixed rotation) {
  WorldShape world;
  FillWorldShape(world, shape, position, rotation);
  return world;
}

// The reset is required: AddFace appends at FaceCount, so faces of the previous shape would
// otherwise remain in front of the new ones.
void PlaceWorldShape(WorldShape& world, const Shape2D& shape, FixedVec2 position, Fixed rotation) {
  world = WorldShape{};
  FillWorldShape(world, shape, position, rotation);
}

WorldShape MakePoint(FixedVec2 point) {
  WorldShape world;
  world.VertexCount = 1;
  world.Vertices[0] = point;
  world.Bounds = {point, point};
  return world;
}

// Moving a shape leaves its normals unchanged and shifts each plane by the normal's dot product
// with the translation. A face with normal (1, 0) moved by (3, 5) gains 3.
WorldShape Translated(const WorldShape& shape, FixedVec2 translation) {
  WorldShape moved = shape;
  for (int i = 0; i < moved.VertexCount; ++i)
    moved.Vertices[i] += translation;
  for (int f = 0; f < moved.FaceCount; ++f) {
    moved.Offsets[f] += static_cast<int64_t>(DotQ32(moved.Normals[f], translation));
  }
  moved.Bounds = {shape.Bounds.Min + translation, shape.Bounds.Max + translation};
  return moved;
}

}  // namespace lattice::detail
