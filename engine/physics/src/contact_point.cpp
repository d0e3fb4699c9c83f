#include "engine/physics/detail/contact_point.h"

#include "engine/physics/detail/exact.h"

namespace lattice::detail {
namespace {

// Points this close beyond the reference face (or beyond the closest incident point when the shapes
// only touch) still count as touching: 4 raw units, above the rounding of unit normals.
constexpr Int128 CONTACT_SLOP_Q32 = Int128{4} << Fixed::FRACTIONAL_BITS;

// `point` moved along the unit normal onto the plane of face `face`.
FixedVec2 OntoFace(FixedVec2 point, const WorldShape& owner, int face) {
  const FixedVec2 normal = owner.Normals[face];
  const Fixed separation = FixedFromQ32(DotQ32(point, normal) - owner.Offsets[face]);
  return point - normal * separation;
}

FixedVec2 PointAt(FixedVec2 p0, FixedVec2 p1, const Fraction& lambda) {
  const FixedVec2 edge = p1 - p0;
  return {Fixed::FromRaw(p0.X.Raw + lambda.ScaleFloor(edge.X.Raw)),
          Fixed::FromRaw(p0.Y.Raw + lambda.ScaleFloor(edge.Y.Raw))};
}

FixedVec2 Midpoint(FixedVec2 a, FixedVec2 b) {
  return {Fixed::FromRaw((a.X.Raw >> 1) + (b.X.Raw >> 1) + (a.X.Raw & b.X.Raw & 1)),
          Fixed::FromRaw((a.Y.Raw >> 1) + (b.Y.Raw >> 1) + (a.Y.Raw & b.Y.Raw & 1))};
}

// The incident vertex deepest behind the reference face, on the other collider's surface.
FixedVec2 DeepestPoint(const WorldShape& reference, int face, const WorldShape& incident,
                       bool referenceIsOther) {
  const FixedVec2 normal = reference.Normals[face];
  int deepest = 0;
  Int128 deepestSeparation = DotQ32(incident.Vertices[0], normal);
  for (int i = 1; i < incident.VertexCount; ++i) {
    const Int128 separation = DotQ32(incident.Vertices[i], normal);
    if (separation < deepestSeparation) {
      deepestSeparation = separation;
      deepest = i;
    }
  }
  const FixedVec2 point = incident.Vertices[deepest];
  return referenceIsOther ? OntoFace(point, reference, face) : point;
}

// Keeps the part of [lo, hi] where a + b * lambda <= 0. False when nothing is left.
bool Clip(Int128 a, Int128 b, Fraction& lo, Fraction& hi) {
  if (b == 0) return a <= 0;
  const Fraction bound = Fraction::Of(-a, b);
  if (b > 0) {
    if (bound < hi) hi = bound;
  } else {
    if (lo < bound) lo = bound;
  }
  return !(hi < lo);
}

}  // namespace

FixedVec2 HullContactPoint(const WorldShape& reference, int face, const WorldShape& incident,
                           bool referenceIsOther) {
  const FixedVec2 normal = reference.Normals[face];
  const FixedVec2 r1 = reference.Vertices[reference.FaceFrom[face]];
  const FixedVec2 r2 = reference.Vertices[reference.FaceTo[face]];

  int incidentFace = -1;
  Int128 mostOpposed = 0;
  for (int f = 0; f < incident.FaceCount; ++f) {
    if (!incident.IsEdge(f)) continue;
    const Int128 alignment = DotQ32(incident.Normals[f], normal);
    if (incidentFace < 0 || alignment < mostOpposed) {
      incidentFace = f;
      mostOpposed = alignment;
    }
  }
  if (incidentFace < 0 || r1 == r2) return DeepestPoint(reference, face, incident, referenceIsOther);

  const FixedVec2 p0 = incident.Vertices[incident.FaceFrom[incidentFace]];
  const FixedVec2 p1 = incident.Vertices[incident.FaceTo[incidentFace]];
  const FixedVec2 tangent = r2 - r1;
  const Int128 length2 = DotQ32(tangent, tangent);
  const Int128 s0 = DotQ32(p0 - r1, tangent);
  const Int128 s1 = DotQ32(p1 - r1, tangent);

  // lambda runs along the incident edge from p0 (0) to p1 (1); keep the part within the face's span.
  Fraction lo{0, 1};
  Fraction hi{1, 1};
  if (!Clip(-s0, s0 - s1, lo, hi) || !Clip(s0 - length2, s1 - s0, lo, hi)) {
    return DeepestPoint(reference, face, incident, referenceIsOther);
  }

  // Of the clipped ends, keep those that reach the face (or, for shapes that only touch, those as close
  // as the closest end).
  FixedVec2 a = PointAt(p0, p1, lo);
  FixedVec2 b = PointAt(p0, p1, hi);
  const Int128 ga = DotQ32(a, normal) - reference.Offsets[face];
  const Int128 gb = DotQ32(b, normal) - reference.Offsets[face];
  const Int128 closest = ga < gb ? ga : gb;
  const Int128 threshold = (closest > 0 ? closest : Int128{0}) + CONTACT_SLOP_Q32;
  if (ga > threshold) a = b;
  if (gb > threshold) b = a;
  if (referenceIsOther) {
    a = OntoFace(a, reference, face);
    b = OntoFace(b, reference, face);
  }
  return Midpoint(a, b);
}

}  // namespace lattice::detail
