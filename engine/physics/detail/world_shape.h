// A shape placed in the world: its vertices, its faces with unit outward normals, its radius and its
// bounds. Every narrow-phase routine works on this form. Internal to the physics library.
#pragma once

#include <cstdint>

#include "engine/fixed/vec.h"
#include "engine/physics/aabb.h"
#include "engine/physics/shape.h"

namespace lattice::detail {

// Faces of a box or polygon are its edges, Vertices[i] to Vertices[i + 1]. A segment has four faces:
// its two sides and two end caps (zero-length faces at its ends), so that a point or a circle tested
// against it is bounded along the segment too. A circle (and the point of a ray) has one vertex, its
// centre, and no face.
inline constexpr int MAX_FACES = 8;

struct WorldShape {
  int32_t VertexCount = 0;
  int32_t FaceCount = 0;
  FixedVec2 Vertices[MAX_POLYGON_VERTICES] = {};
  FixedVec2 Normals[MAX_FACES] = {};  // unit, outward
  uint8_t FaceFrom[MAX_FACES] = {};   // vertex index where the face starts
  uint8_t FaceTo[MAX_FACES] = {};     // vertex index where it ends (equal to FaceFrom for a cap)
  // The face's plane, normal . x = offset (32 fraction bits): the largest normal . vertex, so that the
  // plane never cuts the shape even where rounded normals are not exactly perpendicular to the edges
  // (the two sides of a segment then bound a strip that always contains it).
  int64_t Offsets[MAX_FACES] = {};
  Fixed Radius;  // circles only
  Aabb2D Bounds;

  bool IsRound() const { return Radius.Raw > 0; }
  bool IsEdge(int face) const { return FaceFrom[face] != FaceTo[face]; }
  FixedVec2 Center() const { return Vertices[0]; }  // for circles and points
};

// Places a shape with its centre at `position`, turned by `rotation` radians. Check the shape with
// ValidateShape first: an invalid one gives a point (or nonsense, but never a write out of bounds).
WorldShape MakeWorldShape(const Shape2D& shape, FixedVec2 position, Fixed rotation);
// The same, written over `world` (no temporary: a world shape is a few hundred bytes).
void PlaceWorldShape(WorldShape& world, const Shape2D& shape, FixedVec2 position, Fixed rotation);
// A single point (the moving point of a ray).
WorldShape MakePoint(FixedVec2 point);
// The same shape moved by a translation.
WorldShape Translated(const WorldShape& shape, FixedVec2 translation);

// Where an entity collider's shape sits: the transform's position plus the rotated offset.
FixedVec2 ColliderCenter(FixedVec2 position, Fixed rotation, FixedVec2 offset);

}  // namespace lattice::detail
