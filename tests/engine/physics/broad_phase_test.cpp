// The static tree must give exactly what testing every collider one by one gives, including the order
// of the contacts and which ones a short buffer keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/physics/detail/narrow_phase.h"
#include "random_scene.h"

namespace lattice::test {
namespace {

// Checks the collision world's queries against a plain reference on random scenes. BruteForce
// turns a SceneBuilder's colliders into a flat list and runs the narrow phase on each one the
// filters let through, then sorts the contacts with ByCollider or ByDistance into the order the
// world has to produce. ExpectSame compares the total found and the contacts kept in the buffer.
// The second test instead sets two worlds against each other that share a static tree but hold
// their entities in opposite order. The generators get constant seeds, so a failing query number
// can be run again.
bool ByCollider(const Hit2D& a, const Hit2D& b) {
  if (a.IsStatic() != b.IsStatic()) return a.IsStatic();
  if (a.IsStatic()) return a.StaticColliderIndex < b.StaticColliderIndex;
  return a.Entity < b.Entity;
}
// Ties fall back to the collider order, statics first: at equal distance, static 3 comes before
// static 8, and both before any entity. std::sort is not stable, so without the tie-break equal
// distances could come out in any order.
bool ByDistance(const Hit2D& a, const Hit2D& b) {
  return a.CastDistance != b.CastDistance ? a.CastDistance < b.CastDistance : ByCollider(a, b);
}

// Every collider tested one by one with the narrow phase itself: no tree, no bounds.
class BruteForce {
 public:
  explicit BruteForce(const SceneBuilder& scene) {
    for (size_t i = 0; i < scene.statics.size(); ++i) {
      const StaticCollider2D& c = scene.statics[i];
      Hit2D id;
      id.IsTrigger = c.IsTrigger ? 1 : 0;
      id.Layer = static_cast<int16_t>(c.Layer);
      // The index is the position in the scene's own list, so the world has to report that too and
      // not a position inside its tree.
      id.StaticColliderIndex = static_cast<int32_t>(i);
      colliders.push_back({detail::MakeWorldShape(c.Shape, c.Transform.Position, c.Transform.Rotation), id,
                           QueryOptions::HIT_STATICS});
    }
    for (const EntityCollider2D& e : scene.entities) {
      // Disabled colliders never enter the list, so a world that reports one fails the comparison.
      if (e.Collider.IsDisabled) continue;
      Hit2D id;
      id.IsTrigger = e.Collider.IsTrigger ? 1 : 0;
      id.Layer = static_cast<int16_t>(e.Collider.Layer);
      id.Entity = e.Entity;
      // An entity's collider can sit off its origin, so its centre is worked out from position,
      // rotation and offset; a static's position is used as it stands.
      const FixedVec2 center =
          detail::ColliderCenter(e.Transform.Position, e.Transform.Rotation, e.Collider.Offset);
      colliders.push_back({detail::MakeWorldShape(e.Collider.Shape, center, e.Transform.Rotation), id,
                           e.IsDynamic ? QueryOptions::HIT_DYNAMICS : QueryOptions::HIT_KINEMATICS});
    }
  }

  std::vector<Hit2D> Overlap(const Shape2D& shape, const Transform2D& pose, uint32_t mask,
                             uint32_t options) const {
    const detail::WorldShape query = detail::MakeWorldShape(shape, pose.Position, pose.Rotation);
    const bool detailed = (options & QueryOptions::COMPUTE_DETAILED_INFO) != 0;
    std::vector<Hit2D> hits;
    for (const Entry& entry : colliders) {
      detail::OverlapContact contact;
      if (!Selected(entry, mask, options) || !detail::Overlap(query, entry.Shape, detailed, &contact))
        continue;
      Hit2D hit = entry.Id;
      // Without the detail option these fields keep their Hit2D defaults, so the reference hit
      // carries only the collider's identity.
      if (detailed) {
        hit.Penetration = contact.Penetration;
        hit.Normal = contact.Normal;
        hit.Point = contact.Point;
      }
      hits.push_back(hit);
    }
    std::sort(hits.begin(), hits.end(), ByCollider);
    return hits;
  }

  std::vector<Hit2D> Cast(const detail::WorldShape& query, FixedVec2 move, uint32_t mask,
                          uint32_t options) const {
    std::vector<Hit2D> hits;
    // The length is worked out in floating point, apart from the fixed-point Magnitude below, to
    // give the distance check a second source.
    const long double length = std::sqrt(std::pow(L(move.X), 2) + std::pow(L(move.Y), 2));
    for (const Entry& entry : colliders) {
      detail::CastContact contact;
      if (!Selected(entry, mask, options) || !detail::Cast(query, move, entry.Shape, &contact)) continue;
      Hit2D hit = entry.Id;
      // The contact time is an exact fraction Num / Den of the move, and 65536 is the raw value of
      // 1. A time of 1/3 gives floor(65536 / 3) = 21845.
      hit.CastFraction = Fixed::FromRaw(contact.Time.ScaleFloor(65536));
      // Scaled from the exact time, not from the rounded fraction, so the time is rounded only
      // once. For a move of length 20 (raw 1310720) and time 1/3 this gives 436906, where 21845 *
      // 20 would give 436900.
      hit.CastDistance = Fixed::FromRaw(contact.Time.ScaleFloor(FPMath::Magnitude(move).Raw));
      // The tolerance of 1e-4 is about 6.5 raw units, which leaves room for rounding in both the
      // length and the distance.
      EXPECT_NEAR(static_cast<double>(L(hit.CastDistance)),
                  static_cast<double>(length * static_cast<long double>(contact.Time.Num) /
                                      static_cast<long double>(contact.Time.Den)),
                  1e-4);
      hit.Point = contact.Point;
      hit.Normal = contact.Normal;
      hits.push_back(hit);
    }
    std::sort(hits.begin(), hits.end(), ByDistance);
    return hits;
  }

 private:
  struct Entry {
    detail::WorldShape Shape;
    Hit2D Id;
    uint32_t Kind;
  };
  // A collider has to pass all three filters. A dynamic trigger on layer 3, for example, needs
  // HIT_DYNAMICS, HIT_TRIGGERS and mask bit 8.
  static bool Selected(const Entry& entry, uint32_t mask, uint32_t options) {
    return (options & entry.Kind) != 0 &&
           (!entry.Id.IsTrigger || (options & QueryOptions::HIT_TRIGGERS) != 0) &&
           ((mask >> entry.Id.Layer) & 1u) != 0;
  }
  std::vector<Entry> colliders;
};

void ExpectSame(const std::vector<Hit2D>& expected, std::span<const Hit2D> hits, QueryCount count,
                int query) {
  // Found counts every match, even those that did not fit, while Count is what the buffer holds.
  // With 5 matches and room for 2 they must be 5 and 2, and the two kept have to be the first two
  // in sorted order, not just any two.
  ASSERT_EQ(count.Found, static_cast<int32_t>(expected.size())) << "query " << query;
  const size_t kept = std::min(expected.size(), hits.size());
  ASSERT_EQ(count.Count, static_cast<int32_t>(kept)) << "query " << query;
  for (size_t i = 0; i < kept; ++i)
    EXPECT_EQ(hits[i], expected[i]) << "query " << query << " contact " << i;
}

TEST(PhysicsBroadPhase, TreeMatchesBruteForceOnARandomScene) {
  SceneBuilder scene;
  RandomScene(scene, 7, 300, 20);
  CollisionWorld2D& world = scene.Build();
  ASSERT_EQ(scene.tree.Count(), 300);
  const BruteForce brute(scene);

  Lcg random(99);
  int nonEmpty = 0;
  for (int q = 0; q < 600; ++q) {
    const uint32_t options = RandomOptions(random);
    const uint32_t mask = RandomMask(random);
    // Some queries get room for only two contacts, to test what a short buffer keeps.
    const size_t capacity = random.Chance(20) ? 2 : 64;
    std::array<Hit2D, 64> buffer;
    const std::span<Hit2D> hits = std::span(buffer).first(capacity);
    // The extra shift applies to x alone, so the queries spread over a wide, low area.
    const FixedVec2 from = random.Point(-30, 30) + FixedVec2{random.Range(-70, 70), Fixed{}};
    const Shape2D shape = RandomShape(random, 3);
    const Transform2D pose{from, random.Chance(50) ? random.Range(-3.14L, 3.14L) : Fixed{}};
    const FixedVec2 move = random.Point(-20, 20);
    std::vector<Hit2D> expected;
    QueryCount count;
    // The three query kinds take turns, 200 queries each.
    switch (q % 3) {
      case 0:
        expected = brute.Overlap(shape, pose, mask, options);
        count = world.Overlap(shape, pose, mask, options, hits);
        break;
      case 1:
        // A line cast is the cast of a single point, so the reference needs no separate routine
        // for it.
        expected = brute.Cast(detail::MakePoint(from), move, mask, options);
        count = world.LineCast(from, from + move, mask, options, hits);
        break;
      default:
        expected =
            brute.Cast(detail::MakeWorldShape(shape, pose.Position, pose.Rotation), move, mask, options);
        count = world.ShapeCast(shape, pose, move, mask, options, hits);
        break;
    }
    ExpectSame(expected, hits, count, q);
    // Overlaps are left out, as they have no distance by which one contact would come first.
    if (q % 3 != 0) {
      // The first-hit forms agree with the head of the full list.
      Hit2D first;
      const bool any = q % 3 == 1 ? world.LineCastFirst(from, from + move, mask, options, &first)
                                  : world.ShapeCastFirst(shape, pose, move, mask, options, &first);
      ASSERT_EQ(any, !expected.empty()) << "query " << q;
      // The contact is compared only on a hit; what a miss leaves in it is not checked.
      if (any) {
        EXPECT_EQ(first, expected[0]) << "query " << q;
      }
    }
    if (!expected.empty()) ++nonEmpty;
  }
  // Two empty results always agree, so more than a third of the 600 queries must hit something.
  EXPECT_GT(nonEmpty, 200) << "the scene should be dense enough for the comparison to mean something";
}

TEST(PhysicsBroadPhase, EntityOrderInTheSpanDoesNotChangeResults) {
  SceneBuilder scene;
  RandomScene(scene, 11, 50, 40);
  CollisionWorld2D& world = scene.Build();
  std::vector<EntityCollider2D> reversed(scene.entities.rbegin(), scene.entities.rend());
  CollisionWorld2D other;
  // Both worlds use the same tree, which leaves the entity order as the only difference. The tree
  // is passed by address, so the scene has to outlive this world.
  other.SetStatics(&scene.tree);
  other.SetEntities(reversed);
  Lcg random(5);
  for (int q = 0; q < 200; ++q) {
    const Shape2D shape = RandomShape(random, 4);
    // The rotation is zero throughout; only position and shape vary between these queries.
    const Transform2D pose{random.Point(-30, 30) + FixedVec2{random.Range(-70, 70), Fixed{}}, Fixed{}};
    std::array<Hit2D, 32> a, b;
    const QueryCount ca = world.Overlap(shape, pose, ALL_LAYERS, 32783, a);
    const QueryCount cb = other.Overlap(shape, pose, ALL_LAYERS, 32783, b);
    ASSERT_EQ(ca.Count, cb.Count);
    // Only the first Count entries are compared, since the rest of each buffer was not filled by
    // the query.
    for (int32_t i = 0; i < ca.Count; ++i)
      EXPECT_EQ(a[static_cast<size_t>(i)], b[static_cast<size_t>(i)]);
  }
}

}  // namespace
}  // namespace lattice::test
