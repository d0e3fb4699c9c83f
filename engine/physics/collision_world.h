// Immediate physics queries over one tick's scene: the map's static colliders (through their tree)
// and the entity colliders of the tick. Overlaps, line casts and shape casts take the query option bits
// and a layer mask, and write contacts into a buffer the caller owns. No query allocates.
//
// Results come in a fixed order: overlaps by collider (static colliders by index, then entity
// colliders by entity index); casts by cast distance, then by collider. When the buffer is too small the
// first ones in that order are kept and QueryCount::Found tells how many there were.
//
// Coordinates must stay within +-8192 units so that the exact 128-bit products cannot overflow.
//
// The entity colliders have a broad phase of their own: their bounds sorted by left edge (re-sorted by
// insertion when colliders move, so a tick's few moves cost little), which a query searches from the
// widest collider's width left of its own box. A collider given again with the same record and
// transform keeps the world shape made for it before.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/debug_draw.h"
#include "engine/physics/detail/sweep_bounds.h"
#include "engine/physics/detail/world_shape.h"
#include "engine/physics/hit.h"
#include "engine/physics/static_broad_phase.h"

namespace lattice {

struct QueryCount {
  int32_t Count = 0;  // contacts written
  int32_t Found = 0;  // contacts that matched; more than Count when the buffer was too small

  bool Truncated() const { return Found > Count; }
};

class CollisionWorld2D {
 public:
  static constexpr int32_t DEFAULT_ENTITY_CAPACITY = 512;

  // Reserves room for `entityCapacity` entity colliders so that SetEntities does not allocate.
  explicit CollisionWorld2D(int32_t entityCapacity = DEFAULT_ENTITY_CAPACITY);

  // The map's static colliders; null for none. The tree must outlive its use here.
  void SetStatics(const StaticBroadPhase2D* statics) { staticColliders = statics; }
  const StaticBroadPhase2D* Statics() const { return staticColliders; }

  // This tick's entity colliders. Disabled colliders, invalid shapes and layers outside 0..31 are never
  // hit. Allocates only when given more colliders than the capacity (or any earlier call).
  void SetEntities(std::span<const EntityCollider2D> colliders);
  int32_t EntityCount() const { return static_cast<int32_t>(entities.size()); }
  // Moves entity collider `index` (its place in the last SetEntities span), after its body moved. An
  // index outside the span is ignored.
  void MoveEntity(int32_t index, const Transform2D& transform);

  // Shapes are placed with their centre at pose.Position and turned by pose.Rotation.
  QueryCount Overlap(const Shape2D& shape, const Transform2D& pose, uint32_t layerMask, uint32_t options,
                     std::span<Hit2D> hits) const;
  // Every collider the line from `from` to `to` enters, nearest first. A line that starts inside a
  // collider does not report it.
  QueryCount LineCast(FixedVec2 from, FixedVec2 to, uint32_t layerMask, uint32_t options,
                      std::span<Hit2D> hits) const;
  bool LineCastFirst(FixedVec2 from, FixedVec2 to, uint32_t layerMask, uint32_t options, Hit2D* hit) const;
  // The shape moved from `pose` by `translation`: every collider it runs into, nearest first. Colliders
  // it already overlaps at the start are not reported (ask an overlap for those).
  QueryCount ShapeCast(const Shape2D& shape, const Transform2D& pose, FixedVec2 translation,
                       uint32_t layerMask, uint32_t options, std::span<Hit2D> hits) const;
  bool ShapeCastFirst(const Shape2D& shape, const Transform2D& pose, FixedVec2 translation,
                      uint32_t layerMask, uint32_t options, Hit2D* hit) const;

  // Drawing of every query and its contacts, when a listener is set and DrawQueries is on.
  DebugDraw2D Debug;
  bool DrawQueries = false;

 private:
  // What the per-query pass reads of an entity collider, packed; its shape is kept apart.
  struct EntityEntry {
    Aabb2D Bounds;
    EntityHandle Entity;
    uint32_t KindBit = 0;  // QueryOptions bit of the collider's kind, 0 when it can never be hit
    int32_t Layer = 0;
    int32_t IsTrigger = 0;
    int32_t Reserved = 0;
  };
  struct EntityShape {
    detail::WorldShape Shape;
    Collider2D Collider;
    Transform2D Pose;  // where Shape was placed
  };

  template <typename Visit>
  void ForEachCandidate(const detail::SweepBounds& bounds, uint32_t layerMask, uint32_t options,
                        Visit&& visit) const;
  QueryCount Cast(const detail::WorldShape& query, FixedVec2 translation, uint32_t layerMask,
                  uint32_t options, std::span<Hit2D> hits) const;
  bool CastFirst(const detail::WorldShape& query, FixedVec2 translation, uint32_t layerMask, uint32_t options,
                 Hit2D* hit) const;
  void DrawHits(std::span<const Hit2D> hits) const;
  void SortEntities() const;

  const StaticBroadPhase2D* staticColliders = nullptr;
  std::vector<EntityEntry> entities;
  std::vector<EntityShape> entityShapes;
  // Entity indexes by ascending left edge (then index), brought up to date by the next query. The world
  // is the tick's scratch, rebuilt from the frame every tick; the index orders candidates only, never
  // results, so being brought up to date lazily changes nothing a peer computes.
  mutable std::vector<int32_t> byLeftEdge;  // determinism: reviewed (a lazy index of this tick's colliders)
  mutable int64_t widestRaw = 0;            // determinism: reviewed (the index's bound); the widest collider
  mutable bool unsorted = false;            // determinism: reviewed (whether the index needs sorting)
};

}  // namespace lattice
