// Casts: a moving hull against a hull is a ray against their Minkowski difference, bounded by the face
// planes of both (clipped exactly on rational times); anything round is a ray against the other shape
// grown by the radius, tested edge by edge and vertex by vertex.
#include <bit>

#include "engine/fixed/fixed_math.h"
#include "engine/physics/detail/contact_point.h"
#include "engine/physics/detail/narrow_phase.h"

namespace lattice::detail {
namespace {

FixedVec2 ScaleTruncated(FixedVec2 translation, const Fraction& time) {
  return {Fixed::FromRaw(time.ScaleTruncated(translation.X.Raw)),
          Fixed::FromRaw(time.ScaleTruncated(translation.Y.Raw))};
}

// Earliest entry of the ray start + t * translation, t in [0, 1], into the circle (center, radius).
// A start inside the circle, or one that touches it while moving along or away, gives no entry.
bool RayCircleTime(FixedVec2 start, FixedVec2 translation, FixedVec2 center, Fixed radius, Fraction* time) {
  const FixedVec2 m = start - center;
  const Int128 a = DotQ32(translation, translation);
  const Int128 b = DotQ32(m, translation);
  const Int128 c = DotQ32(m, m) - static_cast<Int128>(radius.Raw) * radius.Raw;
  if (a == 0 || c < 0 || b >= 0) return false;
  const Int128 discriminant = b * b - a * c;
  if (discriminant < 0) return false;
  const Int128 root = static_cast<Int128>(FPMath::RoundedIntegerSqrt(static_cast<UInt128>(discriminant)));
  Fraction t{-b - root, a};
  if (t.Num < 0) t.Num = 0;  // the root rounded past a start that touches
  if (t.IsAboveOne()) return false;
  *time = t;
  return true;
}

struct Bound {
  Fraction Time;
  int Face = -1;
  bool OnOther = true;
  bool Set = false;
};

bool CastHulls(const WorldShape& query, FixedVec2 translation, const WorldShape& other,
               CastContact* contact) {
  Bound lower;
  Bound upper;
  // One plane of the Minkowski difference: u . x <= c along the translation's direction u . d = den.
  auto plane = [&](Int128 c, Int128 den, int face, bool onOther) {
    if (den == 0) return c >= 0;
    const Fraction t = Fraction::Of(c, den);
    if (den < 0) {
      if (!lower.Set || lower.Time < t) lower = {t, face, onOther, true};
    } else if (!upper.Set || t < upper.Time) {
      upper = {t, face, onOther, true};
    }
    return true;
  };
  for (int f = 0; f < other.FaceCount; ++f) {
    const FixedVec2 normal = other.Normals[f];
    Int128 smallest = DotQ32(query.Vertices[0], normal);
    for (int i = 1; i < query.VertexCount; ++i) {
      const Int128 s = DotQ32(query.Vertices[i], normal);
      if (s < smallest) smallest = s;
    }
    if (!plane(other.Offsets[f] - smallest, DotQ32(normal, translation), f, true)) return false;
  }
  for (int f = 0; f < query.FaceCount; ++f) {
    const FixedVec2 normal = query.Normals[f];
    Int128 smallest = DotQ32(other.Vertices[0], normal);
    for (int i = 1; i < other.VertexCount; ++i) {
      const Int128 s = DotQ32(other.Vertices[i], normal);
      if (s < smallest) smallest = s;
    }
    if (!plane(query.Offsets[f] - smallest, -DotQ32(normal, translation), f, false)) return false;
  }
  if (lower.Set && upper.Set && upper.Time < lower.Time) return false;  // the line misses
  if (upper.Set && upper.Time.IsNegative()) return false;               // behind the start
  if (!lower.Set || lower.Time.IsNegative()) return false;              // overlapping at the start
  if (lower.Time.IsAboveOne()) return false;                            // beyond the cast

  contact->Time = lower.Time;
  contact->Translation = ScaleTruncated(translation, lower.Time);
  contact->Normal = lower.OnOther ? other.Normals[lower.Face] : -query.Normals[lower.Face];
  if (query.FaceCount == 0) {
    contact->Point = query.Vertices[0] + contact->Translation;
  } else {
    const WorldShape moved = Translated(query, contact->Translation);
    contact->Point = lower.OnOther ? HullContactPoint(other, lower.Face, moved, true)
                                   : HullContactPoint(moved, lower.Face, other, false);
  }
  return true;
}

// A circle (center, radius) moving along `translation` against a hull. Fills the normal from the hull
// toward the circle and the point on the hull.
bool CastCircleAgainstHull(FixedVec2 center, Fixed radius, FixedVec2 translation, const WorldShape& hull,
                           CastContact* contact) {
  WorldShape circle = MakePoint(center);
  circle.Radius = radius;
  OverlapContact start;
  if (Overlap(circle, hull, true, &start) && start.Penetration.Raw > 0) return false;

  bool found = false;
  Fraction best;
  auto consider = [&](const Fraction& t) {
    if (found && !(t < best)) return false;
    found = true;
    best = t;
    return true;
  };
  const Int128 radiusQ32 = ToQ32(radius);
  for (int f = 0; f < hull.FaceCount; ++f) {
    if (!hull.IsEdge(f)) continue;
    const FixedVec2 normal = hull.Normals[f];
    const FixedVec2 a = hull.Vertices[hull.FaceFrom[f]];
    const FixedVec2 b = hull.Vertices[hull.FaceTo[f]];
    const Int128 den = DotQ32(normal, translation);
    if (den >= 0) continue;
    const Int128 gap = DotQ32(center, normal) - hull.Offsets[f] - radiusQ32;
    if (gap < 0) continue;  // already past this face's plane: it is not where the circle enters
    const Fraction t{gap, -den};
    if (t.IsAboveOne()) continue;
    // The circle's centre must cross the grown face within the edge's span.
    const FixedVec2 edge = b - a;
    const Int128 length2 = DotQ32(edge, edge);
    const Int128 along = DotQ32(center - a, edge) * t.Den + t.Num * DotQ32(translation, edge);
    if (along < 0 || along > length2 * t.Den) continue;
    if (!consider(t)) continue;
    contact->Time = t;
    contact->Translation = ScaleTruncated(translation, t);
    contact->Normal = normal;
    contact->Point = center + contact->Translation - normal * radius;
  }
  for (int v = 0; v < hull.VertexCount; ++v) {
    Fraction t;
    if (!RayCircleTime(center, translation, hull.Vertices[v], radius, &t) || !consider(t)) continue;
    contact->Time = t;
    contact->Translation = ScaleTruncated(translation, t);
    const FixedVec2 away = center + contact->Translation - hull.Vertices[v];
    contact->Normal = away == FixedVec2{} ? -FPMath::Normalize(translation) : FPMath::Normalize(away);
    contact->Point = hull.Vertices[v];
  }
  return found;
}

}  // namespace

bool Cast(const WorldShape& query, FixedVec2 translation, const WorldShape& other, CastContact* contact) {
  if (translation == FixedVec2{}) return false;
  const bool queryRound = query.IsRound();
  const bool otherRound = other.IsRound();
  if (!queryRound && !otherRound) return CastHulls(query, translation, other, contact);
  if (queryRound && otherRound) {
    Fraction t;
    if (!RayCircleTime(query.Center(), translation, other.Center(), query.Radius + other.Radius, &t))
      return false;
    contact->Time = t;
    contact->Translation = ScaleTruncated(translation, t);
    const FixedVec2 away = query.Center() + contact->Translation - other.Center();
    contact->Normal = away == FixedVec2{} ? -FPMath::Normalize(translation) : FPMath::Normalize(away);
    contact->Point = other.Center() + contact->Normal * other.Radius;
    return true;
  }
  if (queryRound) return CastCircleAgainstHull(query.Center(), query.Radius, translation, other, contact);
  // A hull (or a ray's point) against a circle: the circle moves the other way against the hull.
  if (!CastCircleAgainstHull(other.Center(), other.Radius, -translation, query, contact)) return false;
  contact->Translation = ScaleTruncated(translation, contact->Time);
  contact->Normal = -contact->Normal;
  contact->Point = query.FaceCount == 0 ? query.Vertices[0] + contact->Translation
                                        : other.Center() + contact->Normal * other.Radius;
  return true;
}

}  // namespace lattice::detail
