/*
 * Runs the physics step of a tick and lets other systems reach it. Update and World both refill
 * the collision world from the frame's components, while query batches are told apart by tick
 * number. Queries registered through Batch are answered at the end of Update, once the bodies have
 * moved, and Physics2D::Hits stops the tick when they are read earlier.
 */
#include "engine/physics/frame/physics_frame.h"

#include <algorithm>
#include <typeinfo>

#include "engine/ecs/simulation.h"

namespace lattice {

StaticBuildResult StaticColliderSet::Build(std::vector<StaticCollider2D> list) {
  colliders = std::move(list);
  // Built from the member, because the parameter has been moved from and its contents can no
  // longer be relied on.
  return tree.Build(colliders);
}

Physics2DSystem::Physics2DSystem() {
  entityColliders.reserve(CollisionWorld2D::DEFAULT_ENTITY_CAPACITY);
  bodies.reserve(CollisionWorld2D::DEFAULT_ENTITY_CAPACITY);
}

void Physics2DSystem::SyncWorld(SimFrame& frame) {
  const MapAsset* map = frame.FindAsset<MapAsset>(frame.Map());
  const auto* statics = map != nullptr ? frame.FindAsset<StaticColliderSet>(map->StaticColliders) : nullptr;
  // A missing map or collider set passes null, so the tree of an earlier sync does not stay in
  // place.
  world.SetStatics(statics != nullptr ? &statics->Tree() : nullptr);
  entityColliders.clear();
  auto filter = frame.MakeFilter<Collider2D, Transform2D>(false);
  EntityHandle entity;
  Collider2D* collider;
  Transform2D* transform;
  while (filter.Next(entity, collider, transform)) {
    EntityCollider2D view;
    view.Entity = entity;
    // The view copies the components, so later changes to them stay unseen until the next sync;
    // the body step therefore reports its moves with MoveEntity.
    view.Transform = *transform;
    view.Collider = *collider;
    view.IsDynamic = frame.Has<PhysicsBody2D>(entity);
    entityColliders.push_back(view);
  }
  world.SetEntities(entityColliders);
}

void Physics2DSystem::Update(SimFrame& frame) {
  // Must come first: the loop below looks up each body's place in the collider list that this
  // fills.
  SyncWorld(frame);
  bodies.clear();
  auto filter = frame.MakeFilter<PhysicsBody2D, Transform2D>();
  EntityHandle entity;
  PhysicsBody2D* body;
  Transform2D* transform;
  while (filter.Next(entity, body, transform)) {
    BodyRef2D ref;
    ref.Entity = entity;
    // Points into the frame, so the step writes its results straight into the component.
    ref.Transform = transform;
    ref.Body = body;
    ref.Collider = frame.TryGet<Collider2D>(entity);
    // The world's entity colliders are in ascending entity index.
    const auto found =
        std::lower_bound(entityColliders.begin(), entityColliders.end(), entity.Index,
                         [](const EntityCollider2D& c, int32_t index) { return c.Entity.Index < index; });
    // The search stops at the first index not below the body's, which may belong to another
    // entity. With colliders at 2, 5 and 9, body 5 gets WorldIndex 1, while body 6 lands on 9 and
    // is given none.
    if (found != entityColliders.end() && found->Entity == entity) {
      ref.WorldIndex = static_cast<int32_t>(found - entityColliders.begin());
    }
    bodies.push_back(ref);
  }
  if (!bodies.empty()) {
    const PhysicsSettings& settings = frame.Platform().Physics;
    BodyStepSettings2D step;
    step.Gravity = settings.Gravity;
    step.DeltaTime = frame.DeltaTime();
    step.VelocityIterations = settings.VelocityIterations;
    step.PositionIterations = settings.PositionIterations;
    StepBodies(world, bodies, step);
  }
  // In a tick without registrations the batch still carries an older tick number, and its queries
  // must not run again.
  if (batch.Tick() == frame.Number() && !answered) batch.Run(world);
  answered = true;
}

QueryBatch2D& Physics2DSystem::Batch(SimFrame& frame) {
  // Later registrations before the step append to the same batch. One made after the step starts
  // afresh and drops the answers of that tick.
  if (batch.Tick() != frame.Number() || answered) {
    batch.Begin(frame.Number());
    answered = false;
  }
  return batch;
}

const CollisionWorld2D& Physics2DSystem::World(SimFrame& frame) {
  SyncWorld(frame);
  return world;
}

namespace {
// Every query result read comes through here, so the common case (the session's one physics system,
// of exactly this type) is found by comparing type_info addresses: a failing dynamic_cast compares
// type names with strcmp and cost several percent of a match tick. A derived system is still found by
// the full search.
Physics2DSystem& SystemOf(SimFrame& frame) {
  const SystemSchedule& schedule = frame.Sim().Schedule();
  for (size_t i = 0; i < schedule.Count(); ++i) {
    SimSystem& system = schedule.At(i);
    if (&typeid(system) == &typeid(Physics2DSystem)) return static_cast<Physics2DSystem&>(system);
  }
  for (size_t i = 0; i < schedule.Count(); ++i) {
    if (auto* physics = dynamic_cast<Physics2DSystem*>(&schedule.At(i))) return *physics;
  }
  SimFrame::Fail("the session's system list has no Physics2DSystem");
}
}  // namespace

QueryBatch2D& Physics2D::Batch(SimFrame& frame) {
  return SystemOf(frame).Batch(frame);
}

const CollisionWorld2D& Physics2D::World(SimFrame& frame) {
  return SystemOf(frame).World(frame);
}

DebugDraw2D& Physics2D::Debug(SimFrame& frame) {
  return SystemOf(frame).Debug();
}

std::span<const Hit2D> Physics2D::Hits(SimFrame& frame, int32_t queryIndex) {
  const QueryHits2D result = SystemOf(frame).Answers().Hits(queryIndex, frame.Number());
  if (result.Status == QueryStatus::StaleIndex) {
    SimFrame::Fail("physics query " + std::to_string(queryIndex) + " was not registered in tick " +
                   std::to_string(frame.Number()));
  }
  if (result.Status == QueryStatus::NotAnswered) {
    SimFrame::Fail("physics query " + std::to_string(queryIndex) +
                   " is read before the physics step answered it");
  }
  // Truncated is not passed on; a caller that needs it has to read it through Answers().
  return result.Hits;
}

}  // namespace lattice
