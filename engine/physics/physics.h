// The deterministic 2D physics of the platform, in one include.
//
//   shape.h               Shape2D (box, circle, convex polygon, segment), ValidateShape
//   collider.h            Collider2D (component), StaticCollider2D (map), EntityCollider2D (query input)
//   body.h                PhysicsBody2D (component), BodyFlags, BodyContacts
//   hit.h                 Hit2D (the contact record), QueryOptions bits
//   static_broad_phase.h  StaticBroadPhase2D: the tree over a map's static colliders, built once
//   collision_world.h     CollisionWorld2D: immediate overlaps, line casts and shape casts
//   query_batch.h         QueryBatch2D: queries registered before the physics step, read after it
//   body_step.h           StepBodies: the body integration and resolution step
//   debug_draw.h          DebugDraw2D and its listener
//
// Everything here is fixed point; no floating point, clock, or global state is used.
//
// One tick, as the physics step system drives it:
//   once per map   StaticBroadPhase2D::Build(the map's static colliders), kept with the map asset
//   tick start     QueryBatch2D::Begin(tick); systems before the step register their queries
//   physics step   CollisionWorld2D::SetStatics(&tree), SetEntities(every entity collider, ascending
//                  entity index, IsDynamic = the entity has a PhysicsBody2D); StepBodies(world, bodies,
//                  settings), which keeps the world's copies of the moved bodies; QueryBatch2D::Run(world)
//   after it       systems read QueryBatch2D::Hits(index, tick) and may query the world directly
//                  (call SetEntities or MoveEntity again once colliders have moved).
#pragma once

#include "engine/physics/aabb.h"
#include "engine/physics/body.h"
#include "engine/physics/body_step.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision_world.h"
#include "engine/physics/debug_draw.h"
#include "engine/physics/hit.h"
#include "engine/physics/query_batch.h"
#include "engine/physics/shape.h"
#include "engine/physics/static_broad_phase.h"
