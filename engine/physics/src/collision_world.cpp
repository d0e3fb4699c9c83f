/*
 * Answers overlap and cast queries against static colliders in a broad phase and entity colliders
 * in arrays that share one index. A query turns its shape into a world shape and swept bounds,
 * ForEachCandidate filters colliders by kind, layer, trigger flag and box, the narrow phase tests
 * what is left, and the hits are kept in a fixed order. SetEntities and MoveEntity rebuild world
 * shapes at once but only mark the left-edge order stale. The next query that reaches the entities
 * sorts it again, so a const query can write to that cached order.
 */
#include "engine/physics/collision_world.h"

#include <algorithm>
#include <cstring>

#include "engine/fixed/fixed_math.h"
#include "engine/physics/detail/narrow_phase.h"
#include "engine/physics/detail/sweep_bounds.h"

namespace lattice {
namespace {

using detail::Fraction;

// Statics come before entities, then the lower static index or the lower Entity wins. This makes
// the result independent of the order in which colliders are visited.
bool ColliderOrderLess(const Hit2D& a, const Hit2D& b) {
  if (a.IsStatic() != b.IsStatic()) return a.IsStatic();
  if (a.IsStatic()) return a.StaticColliderIndex < b.StaticColliderIndex;
  return a.Entity < b.Entity;
}

bool CastOrderLess(const Hit2D& a, const Hit2D& b) {
  // Distances are rounded down to raw units, so two different contact times can tie here and fall
  // through to the collider order.
  if (a.CastDistance != b.CastDistance) return a.CastDistance < b.CastDistance;
  return ColliderOrderLess(a, b);
}

// Keeps `hits[0, count.Count)` sorted and holding the first contacts in `less` order.
template <typename Less>
void Insert(std::span<Hit2D> hits, QueryCount& count, const Hit2D& hit, Less less) {
  // Found also counts contacts that do not fit, while Count stops at the size of the span.
  ++count.Found;
  size_t n = static_cast<size_t>(count.Count);
  if (n == hits.size()) {
    // With a full span a hit must beat the last one to get in. The zero test comes first because
    // an empty span has no last hit to compare with.
    if (n == 0 || !less(hit, hits[n - 1])) return;
    // Gives up the last hit, whose slot the shift below overwrites. With two slots holding
    // distances 3 and 7, a hit at 5 starts at n = 1, stays behind 3 and replaces 7.
    --n;
  } else {
    ++count.Count;
  }
  while (n > 0 && less(hit, hits[n - 1])) {
    hits[n] = hits[n - 1];
    --n;
  }
  hits[n] = hit;
}

bool LayerSelected(int32_t layer, uint32_t layerMask) {
  // The range is tested before the shift, since shifting by a negative count is undefined. Layer 3
  // passes with a mask of 8 and fails with a mask of 4.
  return layer >= 0 && layer < MAX_COLLISION_LAYERS && ((layerMask >> layer) & 1u) != 0;
}

void FillCast(Hit2D& hit, const detail::CastContact& contact, Fixed length) {
  // Time is the fraction of the translation covered at contact, scaled here to a distance and
  // below to a value out of one. At one third of a length of 10 raw units the distance is 3.
  hit.CastDistance = Fixed::FromRaw(contact.Time.ScaleFloor(length.Raw));
  hit.CastFraction = Fixed::FromRaw(contact.Time.ScaleFloor(Fixed::ONE_RAW));
  hit.Point = contact.Point;
  hit.Normal = contact.Normal;
}

constexpr Fixed DEBUG_POINT_RADIUS = Fixed::FromRaw(3277);  // 0.05
constexpr Fixed DEBUG_NORMAL_LENGTH = Fixed::FromRaw(32768);

}  // namespace

CollisionWorld2D::CollisionWorld2D(int32_t entityCapacity) {
  // A negative capacity counts as zero. This only reserves memory, and SetEntities may still grow
  // the arrays beyond it.
  entities.reserve(static_cast<size_t>(entityCapacity > 0 ? entityCapacity : 0));
  entityShapes.reserve(entities.capacity());
  byLeftEdge.reserve(entities.capacity());
}

// Replaces the whole entity list. Slot i holds colliders[i], and that is the index MoveEntity
// expects, so unusable colliders keep their slot too.
void CollisionWorld2D::SetEntities(std::span<const EntityCollider2D> colliders) {
  // Taken before the resize, because slots past the old size hold no earlier collider and must not
  // pass as unchanged.
  const size_t kept = std::min(entities.size(), colliders.size());
  entities.resize(colliders.size());
  entityShapes.resize(colliders.size());
  // With an equal count the old order is still a permutation of the indices and a good start for
  // the insertion sort. After a change of count it could hold indices out of range or lack new
  // ones, so it starts over.
  if (byLeftEdge.size() != colliders.size()) {
    byLeftEdge.resize(colliders.size());
    for (size_t i = 0; i < byLeftEdge.size(); ++i)
      byLeftEdge[i] = static_cast<int32_t>(i);
  }
  // Set here as well as in MoveEntity, because a shorter list can reset the order while every
  // remaining collider is unchanged.
  unsorted = true;
  for (size_t i = 0; i < colliders.size(); ++i) {
    const EntityCollider2D& source = colliders[i];
    const Collider2D& collider = source.Collider;
    EntityEntry& entry = entities[i];
    EntityShape& shape = entityShapes[i];
    const bool usable = !collider.IsDisabled && ValidateShape(collider.Shape) == ShapeError::None &&
                        collider.Layer >= 0 && collider.Layer < MAX_COLLISION_LAYERS;
    // A zero bit matches no query option, which is how disabled or invalid colliders stay out of
    // results.
    const uint32_t kindBit =
        !usable ? 0u : (source.IsDynamic ? QueryOptions::HIT_DYNAMICS : QueryOptions::HIT_KINEMATICS);
    // The same collider where it was: its world shape stands (both records have no padding).
    const bool unchanged = i < kept && entry.Entity == source.Entity && entry.KindBit == kindBit &&
                           std::memcmp(&shape.Collider, &collider, sizeof(Collider2D)) == 0 &&
                           std::memcmp(&shape.Pose, &source.Transform, sizeof(Transform2D)) == 0;
    // The pose compared is the one MoveEntity last stored, so an entity moved since the last call
    // is rebuilt unless it is given that same pose.
    if (unchanged) continue;
    entry.Entity = source.Entity;
    entry.Layer = collider.Layer;
    entry.IsTrigger = collider.IsTrigger ? 1 : 0;
    entry.KindBit = kindBit;
    shape.Collider = collider;
    // Comes last because MoveEntity reads the KindBit and Collider stored just above.
    MoveEntity(static_cast<int32_t>(i), source.Transform);
  }
}

void CollisionWorld2D::SortEntities() const {
  if (!unsorted) return;
  unsorted = false;
  auto before = [this](int32_t a, int32_t b) {
    const int64_t left = entities[static_cast<size_t>(a)].Bounds.Min.X.Raw;
    const int64_t right = entities[static_cast<size_t>(b)].Bounds.Min.X.Raw;
    // Equal left edges fall back to the index, so the sorted order does not depend on the order
    // before it.
    return left != right ? left < right : a < b;
  };
  // Insertion sort: between two queries only a few colliders move, so the order is nearly right.
  for (size_t i = 1; i < byLeftEdge.size(); ++i) {
    const int32_t index = byLeftEdge[i];
    size_t at = i;
    while (at > 0 && before(index, byLeftEdge[at - 1])) {
      byLeftEdge[at] = byLeftEdge[at - 1];
      --at;
    }
    byLeftEdge[at] = index;
  }
  // The widest box tells ForEachCandidate how far left of a query a collider may start and still
  // reach it.
  widestRaw = 0;
  for (const EntityEntry& entry : entities)
    widestRaw = std::max(widestRaw, entry.Bounds.Max.X.Raw - entry.Bounds.Min.X.Raw);
}

// Rebuilds the world shape and bounds of one slot and ignores an index out of range. Sorting waits
// for the next query, so many moves cost one sort.
void CollisionWorld2D::MoveEntity(int32_t index, const Transform2D& transform) {
  if (index < 0 || index >= EntityCount()) return;
  EntityEntry& entry = entities[static_cast<size_t>(index)];
  EntityShape& shape = entityShapes[static_cast<size_t>(index)];
  shape.Pose = transform;
  unsorted = true;
  if (entry.KindBit == 0) {
    // The shape may have failed validation, so it is not placed. A point still gives the slot
    // bounds to sort by.
    shape.Shape = detail::MakePoint(transform.Position);
  } else {
    const FixedVec2 center =
        detail::ColliderCenter(transform.Position, transform.Rotation, shape.Collider.Offset);
    detail::PlaceWorldShape(shape.Shape, shape.Collider.Shape, center, transform.Rotation);
  }
  entry.Bounds = shape.Shape.Bounds;
}

// Calls visit with the world shape and a hit that holds only the collider's identity. The bounds
// are a reference that visit may tighten during the walk, as CastFirst does, so they are read
// again for each entity.
template <typename Visit>
void CollisionWorld2D::ForEachCandidate(const detail::SweepBounds& bounds, uint32_t layerMask,
                                        uint32_t options, Visit&& visit) const {
  const bool triggers = (options & QueryOptions::HIT_TRIGGERS) != 0;
  auto selected = [&](int32_t layer, int32_t isTrigger) {
    return (isTrigger == 0 || triggers) && LayerSelected(layer, layerMask);
  };
  if (staticColliders != nullptr && (options & QueryOptions::HIT_STATICS) != 0) {
    staticColliders->Visit([&](const Aabb2D& box) { return bounds.Touches(box); },
                           [&](const StaticBroadPhase2D::Leaf& leaf) {
                             if (!selected(leaf.Layer, leaf.IsTrigger)) return;
                             Hit2D hit;
                             hit.IsTrigger = static_cast<int16_t>(leaf.IsTrigger);
                             hit.Layer = static_cast<int16_t>(leaf.Layer);
                             hit.StaticColliderIndex = leaf.Index;
                             visit(staticColliders->WorldShapeOf(leaf.Index), hit);
                           });
  }
  // Contacts are ordered by the caller's insertion, not by the visit, so the left-edge order serves.
  SortEntities();
  // An entity starting left of this ends before the query begins. With a query from 100 and a
  // widest box of 30, reach is 70, and one starting at 69 ends at 99 or earlier.
  const int64_t reach = bounds.Covered().Min.X.Raw - widestRaw;
  auto first = std::lower_bound(
      byLeftEdge.begin(), byLeftEdge.end(), reach,
      [this](int32_t index, int64_t x) { return entities[static_cast<size_t>(index)].Bounds.Min.X.Raw < x; });
  for (auto it = first; it != byLeftEdge.end(); ++it) {
    const size_t i = static_cast<size_t>(*it);
    const EntityEntry& entry = entities[i];
    // Strictly greater, so boxes that share just an edge still go on to the tests below.
    if (entry.Bounds.Min.X > bounds.Covered().Max.X) break;  // and every one after it
    if ((options & entry.KindBit) == 0 || !selected(entry.Layer, entry.IsTrigger) ||
        !bounds.Touches(entry.Bounds)) {
      continue;
    }
    Hit2D hit;
    hit.IsTrigger = static_cast<int16_t>(entry.IsTrigger);
    hit.Layer = static_cast<int16_t>(entry.Layer);
    hit.StaticColliderIndex = -1;
    hit.Entity = entry.Entity;
    visit(entityShapes[i].Shape, hit);
  }
}

QueryCount CollisionWorld2D::Overlap(const Shape2D& shape, const Transform2D& pose, uint32_t layerMask,
                                     uint32_t options, std::span<Hit2D> hits) const {
  QueryCount count;
  // An invalid shape returns an empty count before anything is built or drawn.
  if (ValidateShape(shape) != ShapeError::None) return count;
  const detail::WorldShape query = detail::MakeWorldShape(shape, pose.Position, pose.Rotation);
  const bool detailed = (options & QueryOptions::COMPUTE_DETAILED_INFO) != 0;
  const detail::SweepBounds bounds(query.Bounds, {});
  ForEachCandidate(bounds, layerMask, options, [&](const detail::WorldShape& other, Hit2D hit) {
    detail::OverlapContact contact;
    if (!detail::Overlap(query, other, detailed, &contact)) return;
    if (detailed) {
      hit.Penetration = contact.Penetration;
      hit.Normal = contact.Normal;
      hit.Point = contact.Point;
    }
    // Overlaps have no distance, so a span that is too small keeps the first colliders in order,
    // not the deepest contacts.
    Insert(hits, count, hit, ColliderOrderLess);
  });
  if (DrawQueries && Debug.IsActive()) {
    Debug.Shape(shape, pose, DebugColors::Yellow);
    // Insert keeps Count within the span, so this subspan is in range.
    DrawHits(hits.first(static_cast<size_t>(count.Count)));
  }
  return count;
}

QueryCount CollisionWorld2D::Cast(const detail::WorldShape& query, FixedVec2 translation, uint32_t layerMask,
                                  uint32_t options, std::span<Hit2D> hits) const {
  QueryCount count;
  // Without movement there is no path to measure along, so a zero translation reports nothing,
  // even for shapes that already overlap.
  if (translation == FixedVec2{}) return count;
  const Fixed length = FPMath::Magnitude(translation);
  const detail::SweepBounds bounds(query.Bounds, translation);
  ForEachCandidate(bounds, layerMask, options, [&](const detail::WorldShape& other, Hit2D hit) {
    detail::CastContact contact;
    if (!detail::Cast(query, translation, other, &contact)) return;
    FillCast(hit, contact, length);
    Insert(hits, count, hit, CastOrderLess);
  });
  return count;
}

bool CollisionWorld2D::CastFirst(const detail::WorldShape& query, FixedVec2 translation, uint32_t layerMask,
                                 uint32_t options, Hit2D* hit) const {
  if (translation == FixedVec2{}) return false;
  const Fixed length = FPMath::Magnitude(translation);
  // Not const, because a better hit shortens it for the rest of the walk. With a length of 1000
  // and a best distance of 300 the sweep is cut to 301, which keeps a contact at 300.6 that ties
  // after rounding and may win on collider order.
  detail::SweepBounds bounds(query.Bounds, translation);
  bool found = false;
  Hit2D best;
  ForEachCandidate(bounds, layerMask, options, [&](const detail::WorldShape& other, Hit2D candidate) {
    detail::CastContact contact;
    if (!detail::Cast(query, translation, other, &contact)) return;
    FillCast(candidate, contact, length);
    if (!found || CastOrderLess(candidate, best)) {
      best = candidate;
      found = true;
      // Nothing beyond the best distance (plus the raw unit that rounds to it) can win any more.
      if (best.CastDistance.Raw + 1 < length.Raw) bounds.Limit(best.CastDistance.Raw + 1, length.Raw);
    }
  });
  // The caller's hit stays untouched when nothing is found, and null is accepted when only the
  // answer matters.
  if (found && hit != nullptr) *hit = best;
  return found;
}

QueryCount CollisionWorld2D::LineCast(FixedVec2 from, FixedVec2 to, uint32_t layerMask, uint32_t options,
                                      std::span<Hit2D> hits) const {
  const QueryCount count = Cast(detail::MakePoint(from), to - from, layerMask, options, hits);
  if (DrawQueries && Debug.IsActive()) {
    Debug.Line(from, to, DebugColors::Yellow);
    DrawHits(hits.first(static_cast<size_t>(count.Count)));
  }
  return count;
}

bool CollisionWorld2D::LineCastFirst(FixedVec2 from, FixedVec2 to, uint32_t layerMask, uint32_t options,
                                     Hit2D* hit) const {
  // A local copy lets the debug drawing show the contact even when the caller passes null.
  Hit2D found;
  const bool any = CastFirst(detail::MakePoint(from), to - from, layerMask, options, &found);
  if (any && hit != nullptr) *hit = found;
  if (DrawQueries && Debug.IsActive()) {
    Debug.Line(from, to, DebugColors::Yellow);
    if (any) DrawHits({&found, 1});
  }
  return any;
}

QueryCount CollisionWorld2D::ShapeCast(const Shape2D& shape, const Transform2D& pose, FixedVec2 translation,
                                       uint32_t layerMask, uint32_t options, std::span<Hit2D> hits) const {
  // Checked before MakeWorldShape, so that no world shape is built from an invalid shape.
  if (ValidateShape(shape) != ShapeError::None) return {};
  const QueryCount count = Cast(detail::MakeWorldShape(shape, pose.Position, pose.Rotation), translation,
                                layerMask, options, hits);
  if (DrawQueries && Debug.IsActive()) {
    Debug.Shape(shape, pose, DebugColors::Yellow);
    // The rotation stays fixed during a cast, so the end pose differs only in position.
    Debug.Shape(shape, {pose.Position + translation, pose.Rotation}, DebugColors::Yellow);
    DrawHits(hits.first(static_cast<size_t>(count.Count)));
  }
  return count;
}

bool CollisionWorld2D::ShapeCastFirst(const Shape2D& shape, const Transform2D& pose, FixedVec2 translation,
                                      uint32_t layerMask, uint32_t options, Hit2D* hit) const {
  if (ValidateShape(shape) != ShapeError::None) return false;
  Hit2D found;
  const bool any = CastFirst(detail::MakeWorldShape(shape, pose.Position, pose.Rotation), translation,
                             layerMask, options, &found);
  if (any && hit != nullptr) *hit = found;
  if (DrawQueries && Debug.IsActive()) {
    Debug.Shape(shape, pose, DebugColors::Yellow);
    Debug.Shape(shape, {pose.Position + translation, pose.Rotation}, DebugColors::Yellow);
    if (any) DrawHits({&found, 1});
  }
  return any;
}

// Does not test DrawQueries or Debug.IsActive() itself, so callers do that first.
void CollisionWorld2D::DrawHits(std::span<const Hit2D> hits) const {
  for (const Hit2D& hit : hits) {
    Debug.Circle(hit.Point, DEBUG_POINT_RADIUS, DebugColors::Red);
    Debug.Ray(hit.Point, hit.Normal * DEBUG_NORMAL_LENGTH, DebugColors::Red);
  }
}

}  // namespace lattice
