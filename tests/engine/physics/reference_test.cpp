// The exact fixed-point narrow phase against plain long double geometry on random shapes, rays and
// sweeps. Cases within a small margin of touching (where rounding may fairly decide either way) are
// skipped; everything else must agree on hit or miss and, within a few raw units, on the numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/physics/detail/narrow_phase.h"
#include "random_scene.h"

namespace lattice::test {
namespace {

using Real = long double;
struct P {
  Real X, Y;
};
P operator-(P a, P b) {
  return {a.X - b.X, a.Y - b.Y};
}
P operator+(P a, P b) {
  return {a.X + b.X, a.Y + b.Y};
}
P operator*(P a, Real s) {
  return {a.X * s, a.Y * s};
}
Real Dot(P a, P b) {
  return a.X * b.X + a.Y * b.Y;
}
Real Length(P a) {
  return std::sqrt(Dot(a, a));
}
P ToP(FixedVec2 v) {
  return {L(v.X), L(v.Y)};
}

constexpr Real MARGIN = 1e-3L;

// A placed shape in long double: its outline (1 point for a circle, 2 for a segment) and radius.
struct RefShape {
  std::vector<P> Points;
  Real Radius = 0;

  static RefShape From(const detail::WorldShape& shape) {
    RefShape ref;
    for (int i = 0; i < shape.VertexCount; ++i)
      ref.Points.push_back(ToP(shape.Vertices[i]));
    ref.Radius = L(shape.Radius);
    return ref;
  }
  RefShape Moved(P by) const {
    RefShape moved = *this;
    for (P& p : moved.Points)
      p = p + by;
    return moved;
  }
  // Unit outward normals of the edges (both sides of a segment); none for a circle.
  std::vector<P> Normals() const {
    std::vector<P> normals;
    const size_t n = Points.size();
    if (n < 2) return normals;
    for (size_t i = 0; i < (n == 2 ? 1 : n); ++i) {
      const P e = Points[(i + 1) % n] - Points[i];
      const P normal = P{e.Y, -e.X} * (1 / Length(e));
      normals.push_back(normal);
      if (n == 2) normals.push_back(normal * -1);
    }
    return normals;
  }
};

P ClosestOnSegment(P a, P b, P c) {
  const P e = b - a;
  const Real t = std::clamp(Dot(c - a, e) / Dot(e, e), Real{0}, Real{1});
  return a + e * t;
}

// Signed distance between two shapes (negative: depth of overlap) and the normal from `other` toward
// `query`. `ambiguous` is set when two different directions come within the margin of the answer.
Real SignedDistance(const RefShape& query, const RefShape& other, P* normal, bool* ambiguous) {
  *ambiguous = false;
  const bool qRound = query.Points.size() == 1, oRound = other.Points.size() == 1;
  if (qRound && oRound) {
    const P d = query.Points[0] - other.Points[0];
    *normal = d * (1 / Length(d));
    return Length(d) - query.Radius - other.Radius;
  }
  if (qRound || oRound) {
    const RefShape& hull = qRound ? other : query;
    const P c = qRound ? query.Points[0] : other.Points[0];
    const Real r = qRound ? query.Radius : other.Radius;
    const size_t n = hull.Points.size();
    // Inside: least depth over the faces. Outside: distance to the outline.
    Real maxSep = -1e30L, second = -1e30L;
    P best{};
    const std::vector<P> normals = hull.Normals();
    for (size_t f = 0; f < normals.size(); ++f) {
      const Real sep = Dot(c - hull.Points[n == 2 ? (f == 0 ? 0 : 1) : f], normals[f]);
      if (sep > maxSep) {
        second = maxSep;
        maxSep = sep;
        best = normals[f];
      } else {
        second = std::max(second, sep);
      }
    }
    Real distance;
    P fromHull;
    bool inside = n > 2 && maxSep <= 0;
    if (inside) {
      distance = maxSep - r;
      fromHull = best;
      *ambiguous = maxSep - second < MARGIN;
    } else {
      Real closest = 1e30L;
      for (size_t i = 0; i < (n == 2 ? 1 : n); ++i) {
        const P q = ClosestOnSegment(hull.Points[i], hull.Points[(i + 1) % n], c);
        if (Length(c - q) < closest) {
          closest = Length(c - q);
          fromHull = (c - q) * (1 / closest);
        }
      }
      distance = closest - r;
    }
    *normal = qRound ? fromHull : fromHull * -1;
    return distance;
  }
  // Two hulls: separating axes over both outlines. The largest separation is the depth when they
  // overlap; when they are apart it is only a lower bound of the distance, which is all we need.
  Real best = -1e30L, second = -1e30L;
  auto axes = [&](const RefShape& owner, const RefShape& vertices, Real sign) {
    const std::vector<P> normals = owner.Normals();
    for (const P& n : normals) {
      Real ownerMax = -1e30L, vertexMin = 1e30L;
      for (const P& p : owner.Points)
        ownerMax = std::max(ownerMax, Dot(p, n));
      for (const P& p : vertices.Points)
        vertexMin = std::min(vertexMin, Dot(p, n));
      const Real sep = vertexMin - ownerMax;
      if (sep > best) {
        second = best;
        best = sep;
        *normal = n * sign;
      } else {
        second = std::max(second, sep);
      }
    }
  };
  axes(other, query, 1);
  axes(query, other, -1);
  *ambiguous = best - second < MARGIN;
  return best;
}

Shape2D RandomQueryShape(Lcg& random) {
  const Shape2D shape = RandomShape(random, 2);
  return shape.Type == ShapeType::Segment ? Shape2D::Box({random.Range(0.1L, 2), random.Range(0.1L, 2)})
                                          : shape;
}

detail::WorldShape Place(const Shape2D& shape, Lcg& random, long double spread) {
  const FixedVec2 position = random.Point(-spread, spread);
  const Fixed angle = random.Range(-3.14L, 3.14L);
  return detail::MakeWorldShape(shape, position, angle);
}

TEST(PhysicsReference, OverlapsAgreeWithLongDouble) {
  Lcg random(1);
  int checked = 0, overlapping = 0;
  for (int i = 0; i < 4000; ++i) {
    const detail::WorldShape query = Place(RandomQueryShape(random), random, 1.5L);
    const detail::WorldShape other = Place(RandomShape(random, 3), random, 1.5L);
    P normal;
    bool ambiguous;
    const Real distance = SignedDistance(RefShape::From(query), RefShape::From(other), &normal, &ambiguous);
    if (std::fabs(distance) < MARGIN) continue;
    ++checked;
    detail::OverlapContact contact;
    const bool hit = detail::Overlap(query, other, true, &contact);
    ASSERT_EQ(hit, distance < 0) << "case " << i << " distance " << static_cast<double>(distance);
    if (!hit) continue;
    ++overlapping;
    EXPECT_NEAR(static_cast<double>(L(contact.Penetration)), static_cast<double>(-distance), 3e-4)
        << "case " << i;
    if (ambiguous) continue;
    EXPECT_NEAR(static_cast<double>(L(contact.Normal.X)), static_cast<double>(normal.X), 2e-3)
        << "case " << i;
    EXPECT_NEAR(static_cast<double>(L(contact.Normal.Y)), static_cast<double>(normal.Y), 2e-3)
        << "case " << i;
  }
  EXPECT_GT(checked, 3000);
  EXPECT_GT(overlapping, 1000);
}

// A circle whose centre lies in the face region of a turned box's edge, 0.0045 units from its corner's
// region: the closest point is on the edge, so the normal is the edge's. Comparing the distance to the
// rounded point on the edge with the distance to the corner once let the corner win (normal 0.003 off).
TEST(PhysicsReference, CircleNearACornerTakesTheFaceNormal) {
  const std::array<FixedVec2, 4> corners = {FixedVec2{F(-0.138199L), F(-0.282181L)},
                                            {F(-1.242020L), F(1.016373L)},
                                            {F(-1.415146L), F(0.869217L)},
                                            {F(-0.311325L), F(-0.429337L)}};
  const detail::WorldShape box = detail::MakeWorldShape(Shape2D::Polygon(corners), FixedVec2{}, Fixed{});
  const detail::WorldShape circle =
      detail::MakeWorldShape(Shape2D::Circle(F(1.440628L)), FixedVec2{F(0.881821L), F(0.590912L)}, Fixed{});
  P normal;
  bool ambiguous;
  const Real distance = SignedDistance(RefShape::From(circle), RefShape::From(box), &normal, &ambiguous);
  detail::OverlapContact contact;
  ASSERT_TRUE(detail::Overlap(circle, box, true, &contact));
  EXPECT_NEAR(static_cast<double>(L(contact.Penetration)), static_cast<double>(-distance), 3e-5);
  EXPECT_NEAR(static_cast<double>(L(contact.Normal.X)), static_cast<double>(normal.X), 2e-4);
  EXPECT_NEAR(static_cast<double>(L(contact.Normal.Y)), static_cast<double>(normal.Y), 2e-4);
}

TEST(PhysicsReference, CastsAgreeWithLongDouble) {
  Lcg random(2);
  int checked = 0, hits = 0;
  for (int i = 0; i < 3000; ++i) {
    const bool ray = i % 2 == 0;
    const detail::WorldShape query =
        ray ? detail::MakePoint(random.Point(-6, 6)) : Place(RandomQueryShape(random), random, 6);
    const detail::WorldShape other = Place(RandomShape(random, 3), random, 1);
    const FixedVec2 move = random.Point(-12, 12);
    const RefShape q = RefShape::From(query), o = RefShape::From(other);
    const P d = ToP(move);
    // Sample the sweep: the first overlapping sample, then bisect for the moment of contact.
    P normal;
    bool ambiguous;
    const Real start = SignedDistance(q, o, &normal, &ambiguous);
    if (start < MARGIN) continue;  // starting inside or nearly touching
    const int samples = 400;
    Real lo = 0, hi = -1, closest = start;
    for (int s = 1; s <= samples; ++s) {
      const Real t = static_cast<Real>(s) / samples;
      const Real dist = SignedDistance(q.Moved(d * t), o, &normal, &ambiguous);
      closest = std::min(closest, dist);
      if (dist <= 0) {
        hi = t;
        break;
      }
      lo = t;
    }
    detail::CastContact contact;
    const bool hit = detail::Cast(query, move, other, &contact);
    if (hi < 0) {
      // No sample overlaps. A miss is only certain when every sample stays 0.05 clear: a sample step
      // is at most 0.043 long, so the sweep cannot cross the shape between two samples.
      if (closest < 0.05L) continue;
      ++checked;
      EXPECT_FALSE(hit) << "case " << i;
      continue;
    }
    for (int b = 0; b < 60; ++b) {
      const Real mid = (lo + hi) / 2;
      (SignedDistance(q.Moved(d * mid), o, &normal, &ambiguous) <= 0 ? hi : lo) = mid;
    }
    SignedDistance(q.Moved(d * (hi + 1e-7L)), o, &normal, &ambiguous);
    ++checked;
    ASSERT_TRUE(hit) << "case " << i << " t " << static_cast<double>(hi);
    ++hits;
    const Real t = static_cast<Real>(contact.Time.Num) / static_cast<Real>(contact.Time.Den);
    EXPECT_NEAR(static_cast<double>(t * Length(d)), static_cast<double>(hi * Length(d)), 3e-4)
        << "case " << i;
    if (ambiguous) continue;
    EXPECT_NEAR(static_cast<double>(L(contact.Normal.X)), static_cast<double>(normal.X), 5e-3)
        << "case " << i;
    EXPECT_NEAR(static_cast<double>(L(contact.Normal.Y)), static_cast<double>(normal.Y), 5e-3)
        << "case " << i;
  }
  EXPECT_GT(checked, 1500);
  EXPECT_GT(hits, 300);
}

}  // namespace
}  // namespace lattice::test
