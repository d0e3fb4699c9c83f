// The body step: integrates PhysicsBody2D entities (gravity, impulses, forces, drag) and resolves them
// against static and kinematic colliders (never triggers, never other bodies). A function over spans,
// called once per tick by the physics step system, in ascending entity index.
#pragma once

#include <cstdint>
#include <span>

#include "engine/ecs/entity.h"
#include "engine/ecs/transform.h"
#include "engine/physics/body.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision_world.h"

namespace lattice {

struct BodyStepSettings2D {
  FixedVec2 Gravity{Fixed{}, Fixed::FromRaw(-20 * 65536)};  // units/s^2
  Fixed DeltaTime = Fixed::FromRatio(1, 60);                // seconds
  int32_t VelocityIterations = 4;  // sweeps per step: each slides the rest of the motion along what it hit
  int32_t PositionIterations = 2;  // push-outs from the deepest remaining overlap
  uint32_t CollisionMask = ALL_LAYERS;  // layers bodies collide with
};

// One body as the step sees it; the pointers go to the frame's component records.
struct BodyRef2D {
  EntityHandle Entity;
  Transform2D* Transform = nullptr;
  PhysicsBody2D* Body = nullptr;
  const Collider2D* Collider = nullptr;  // null: the body moves freely
  int32_t WorldIndex =
      -1;  // the collider's place in the world's entity span, to keep it in step; -1 for none
};

// Moves every body by one step and updates its entry in `world`. Bodies are resolved one after another
// in span order against the world's static and kinematic colliders.
void StepBodies(CollisionWorld2D& world, std::span<const BodyRef2D> bodies,
                const BodyStepSettings2D& settings);

}  // namespace lattice
