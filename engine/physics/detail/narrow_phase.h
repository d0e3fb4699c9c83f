// Exact fixed-point narrow phase between two placed shapes. "Query" is the shape a query asks about,
// "other" a collider of the scene. Normals point from the other shape toward the query shape; contact
// points lie on the other shape's surface. Shapes are closed: touching counts.
#pragma once

#include "engine/physics/detail/exact.h"
#include "engine/physics/detail/world_shape.h"

namespace lattice::detail {

struct OverlapContact {
  Fixed Penetration;  // distance along Normal that separates the query shape (0 when touching)
  FixedVec2 Normal;   // unit
  FixedVec2 Point;
};

// Whether the shapes overlap or touch. With `detailed` the contact geometry is filled in.
bool Overlap(const WorldShape& query, const WorldShape& other, bool detailed, OverlapContact* contact);

struct CastContact {
  Fraction Time;          // 0..1 of the translation
  FixedVec2 Translation;  // the translation to the contact, truncated toward zero
  FixedVec2 Normal;       // unit
  FixedVec2 Point;
};

// First contact of `query` moved along `translation` with `other`. A shape that already overlaps the
// other one at the start (with positive depth) reports nothing: that is an overlap, not a hit. Touching
// at the start while moving inward hits at time 0. A query with no face and no radius is a ray.
bool Cast(const WorldShape& query, FixedVec2 translation, const WorldShape& other, CastContact* contact);

}  // namespace lattice::detail
