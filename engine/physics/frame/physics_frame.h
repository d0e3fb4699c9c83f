// The physics layer inside the frame: the collider and body components, the map's static colliders as
// an asset, the physics step system (position 3 of the tick), and the tick's query services.
//
// Broad-phase queries are registered into the tick's batch before the physics step (by the systems
// before it), answered by the step, and read by index for the rest of the tick. Immediate queries may
// run at any time through World(), which reflects the entity colliders as they are when it is called.
#pragma once

#include <memory>
#include <vector>

#include "engine/ecs/map_asset.h"
#include "engine/ecs/platform_systems.h"
#include "engine/physics/body.h"
#include "engine/physics/body_step.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision_world.h"
#include "engine/physics/query_batch.h"
#include "engine/physics/static_broad_phase.h"

template <>
struct lattice::ComponentIndexOf<lattice::Collider2D> {
  static constexpr ComponentTypeIndex VALUE = COLLIDER_2D_COMPONENT;
};
template <>
struct lattice::ComponentIndexOf<lattice::PhysicsBody2D> {
  static constexpr ComponentTypeIndex VALUE = PHYSICS_BODY_2D_COMPONENT;
};

namespace lattice {

// A map's static colliders, with their tree built once when the asset is made.
class StaticColliderSet : public AssetOf<StaticColliderSet, 4> {
 public:
  // Builds the tree; the result names the first invalid collider.
  StaticBuildResult Build(std::vector<StaticCollider2D> colliders);
  const std::vector<StaticCollider2D>& Colliders() const { return colliders; }
  const StaticBroadPhase2D& Tree() const { return tree; }

 private:
  std::vector<StaticCollider2D> colliders;
  StaticBroadPhase2D tree;
};

// The physics step: moves the bodies against the static and kinematic colliders, then answers the
// queries registered so far in this tick. Owns the tick's scratch (world proxies and query batch),
// which is rebuilt every tick and never carries state from one tick to the next.
class Physics2DSystem : public PhysicsStep2DSystem {
 public:
  static constexpr int32_t MAX_QUERIES = 256;
  static constexpr int32_t MAX_HITS = 4096;

  Physics2DSystem();
  void Update(SimFrame& frame) override;

  // The tick's query batch for registering; the first registration of a tick's computation resets it
  // (also when the same tick is computed again, for a rollback or the sync test).
  QueryBatch2D& Batch(SimFrame& frame);
  // The batch as the physics step answered it, for reading.
  const QueryBatch2D& Answers() const { return batch; }
  // The collision scene with the entity colliders as they are now.
  const CollisionWorld2D& World(SimFrame& frame);
  // Debug drawing; does nothing unless a viewer listens.
  DebugDraw2D& Debug() { return world.Debug; }

 private:
  void SyncWorld(SimFrame& frame);

  // determinism: reviewed (the tick's scratch, rebuilt by every tick before it is read)
  CollisionWorld2D world;
  QueryBatch2D batch{MAX_QUERIES, MAX_HITS};
  bool answered = false;  // the step has run on the batch: a new registration starts a new batch
  std::vector<EntityCollider2D> entityColliders;
  std::vector<BodyRef2D> bodies;
};

// Access for the systems of a session whose list holds a Physics2DSystem.
struct Physics2D {
  static QueryBatch2D& Batch(SimFrame& frame);
  static const CollisionWorld2D& World(SimFrame& frame);
  // The hits of a broad-phase query registered in this tick; stops the tick on a stale index.
  static std::span<const Hit2D> Hits(SimFrame& frame, int32_t queryIndex);
  static DebugDraw2D& Debug(SimFrame& frame);
};

}  // namespace lattice
