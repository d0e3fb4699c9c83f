// Overlap tests: separating axes between hulls, closest features against circles.
#include "engine/fixed/fixed_math.h"
#include "engine/physics/detail/contact_point.h"
#include "engine/physics/detail/narrow_phase.h"

namespace lattice::detail {
namespace {

// Smallest separation of `vertices` from face `face` of `owner`, 32 fractional bits. Negative is depth.
Int128 FaceSeparation(const WorldShape& owner, int face, const WorldShape& vertices) {
  const FixedVec2 normal = owner.Normals[face];
  Int128 smallest = DotQ32(vertices.Vertices[0], normal);
  for (int i = 1; i < vertices.VertexCount; ++i) {
    const Int128 d = DotQ32(vertices.Vertices[i], normal);
    if (d < smallest) smallest = d;
  }
  return smallest - owner.Offsets[face];
}

bool PointsOverlap(FixedVec2 queryCenter, Fixed queryRadius, FixedVec2 otherCenter, Fixed otherRadius,
                   bool detailed, OverlapContact* contact) {
  const FixedVec2 delta = queryCenter - otherCenter;
  const Fixed radius = queryRadius + otherRadius;
  if (DotQ32(delta, delta) > static_cast<Int128>(radius.Raw) * radius.Raw) return false;
  if (!detailed) return true;
  // Coincident centres separate upward.
  contact->Normal = delta == FixedVec2{} ? FixedVec2::Up() : FPMath::Normalize(delta);
  contact->Penetration = radius - FPMath::Magnitude(delta);
  contact->Point = otherCenter + contact->Normal * otherRadius;
  return true;
}

// Separating axes over the faces of both hulls. The axis of least depth wins; on equal depth the
// other collider's face wins, then the lower face index.
bool HullsOverlap(const WorldShape& query, const WorldShape& other, bool detailed, OverlapContact* contact) {
  Int128 best = 0;
  int bestFace = -1;
  bool bestOnOther = true;
  for (int f = 0; f < other.FaceCount; ++f) {
    const Int128 separation = FaceSeparation(other, f, query);
    if (separation > 0) return false;
    if (bestFace < 0 || separation > best) {
      best = separation;
      bestFace = f;
    }
  }
  for (int f = 0; f < query.FaceCount; ++f) {
    const Int128 separation = FaceSeparation(query, f, other);
    if (separation > 0) return false;
    if (bestFace < 0 || separation > best) {
      best = separation;
      bestFace = f;
      bestOnOther = false;
    }
  }
  if (bestFace < 0) return false;
  if (!detailed) return true;
  contact->Penetration = FixedFromQ32(-best);
  if (bestOnOther) {
    contact->Normal = other.Normals[bestFace];
    contact->Point = HullContactPoint(other, bestFace, query, true);
  } else {
    contact->Normal = -query.Normals[bestFace];
    contact->Point = HullContactPoint(query, bestFace, other, false);
  }
  return true;
}

// A hull against a circle. Fills the normal from the hull toward the circle and the point on the hull.
bool HullCircleOverlap(const WorldShape& hull, FixedVec2 center, Fixed radius, bool detailed,
                       OverlapContact* contact) {
  const Int128 radiusQ32 = ToQ32(radius);
  Int128 maxSeparation = 0;
  int maxFace = -1;
  for (int f = 0; f < hull.FaceCount; ++f) {
    const Int128 separation = DotQ32(center, hull.Normals[f]) - hull.Offsets[f];
    if (separation > radiusQ32) return false;
    if (maxFace < 0 || separation > maxSeparation) {
      maxSeparation = separation;
      maxFace = f;
    }
  }
  if (maxSeparation <= 0) {  // the centre is inside (or on) the hull
    if (!detailed) return true;
    contact->Normal = hull.Normals[maxFace];
    contact->Penetration = FixedFromQ32(radiusQ32 - maxSeparation);
    contact->Point = center - contact->Normal * FixedFromQ32(maxSeparation);
    return true;
  }

  // Outside: the closest point of the outline, on an edge's interior or at a vertex.
  Int128 bestDistance2 = 0;
  int bestFace = -1;
  bool interior = false;
  FixedVec2 closest;
  for (int f = 0; f < hull.FaceCount; ++f) {
    if (!hull.IsEdge(f)) continue;
    const FixedVec2 a = hull.Vertices[hull.FaceFrom[f]];
    const FixedVec2 b = hull.Vertices[hull.FaceTo[f]];
    const FixedVec2 edge = b - a;
    const Int128 along = DotQ32(center - a, edge);
    const Int128 length2 = DotQ32(edge, edge);
    FixedVec2 candidate;
    bool onInterior = false;
    const FixedVec2 fromA = center - a;
    Int128 distance2 = DotQ32(fromA, fromA);
    if (along <= 0) {
      candidate = a;
    } else if (along >= length2) {
      candidate = b;
      const FixedVec2 fromB = center - b;
      distance2 = DotQ32(fromB, fromB);
    } else {
      if (DotQ32(center, hull.Normals[f]) < hull.Offsets[f]) continue;  // the far side of a segment
      const Fraction lambda{along, length2};
      candidate = {Fixed::FromRaw(a.X.Raw + lambda.ScaleFloor(edge.X.Raw)),
                   Fixed::FromRaw(a.Y.Raw + lambda.ScaleFloor(edge.Y.Raw))};
      // The exact distance to the edge's line, not to the rounded candidate: rounding the candidate
      // moves its distance by up to a raw unit times the distance, which near a corner would let the
      // corner win and turn the normal by up to the square root of a raw unit.
      distance2 -= along * along / length2;
      onInterior = true;
    }
    if (bestFace < 0 || distance2 < bestDistance2) {
      bestDistance2 = distance2;
      bestFace = f;
      interior = onInterior;
      closest = candidate;
    }
  }
  if (bestFace < 0 || bestDistance2 > static_cast<Int128>(radius.Raw) * radius.Raw) return false;
  if (!detailed) return true;
  if (interior) {
    const FixedVec2 normal = hull.Normals[bestFace];
    contact->Normal = normal;
    contact->Penetration = FixedFromQ32(radiusQ32 - (DotQ32(center, normal) - hull.Offsets[bestFace]));
  } else {
    const FixedVec2 delta = center - closest;
    contact->Normal = delta == FixedVec2{} ? hull.Normals[maxFace] : FPMath::Normalize(delta);
    contact->Penetration = radius - FPMath::Magnitude(delta);
  }
  contact->Point = closest;
  return true;
}

}  // namespace

bool Overlap(const WorldShape& query, const WorldShape& other, bool detailed, OverlapContact* contact) {
  const bool queryRound = query.IsRound() || query.FaceCount == 0;
  const bool otherRound = other.IsRound() || other.FaceCount == 0;
  if (!queryRound && !otherRound) return HullsOverlap(query, other, detailed, contact);
  if (queryRound && otherRound) {
    return PointsOverlap(query.Center(), query.Radius, other.Center(), other.Radius, detailed, contact);
  }
  if (queryRound) return HullCircleOverlap(other, query.Center(), query.Radius, detailed, contact);
  if (!HullCircleOverlap(query, other.Center(), other.Radius, detailed, contact)) return false;
  if (detailed) {
    // The circle is the other collider: turn the normal around and put the point on the circle.
    contact->Normal = -contact->Normal;
    contact->Point = other.Center() + contact->Normal * other.Radius;
  }
  return true;
}

}  // namespace lattice::detail
