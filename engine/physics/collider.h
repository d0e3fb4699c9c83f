// Collider records: the entity collider component, the static map collider, and the view of an entity
// collider that queries read. All are plain records without padding.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/ecs/entity.h"
#include "engine/ecs/transform.h"
#include "engine/ecs/types.h"
#include "engine/physics/shape.h"

namespace lattice {

inline constexpr int32_t MAX_COLLISION_LAYERS = 32;
inline constexpr uint32_t ALL_LAYERS = 0xFFFFFFFFu;

// The 2D collider component. It is positioned by its entity's Transform2D: the shape is offset by
// Offset in the entity's rotated frame and turned by the transform's rotation. An entity collider is
// kinematic unless its entity also has a PhysicsBody2D.
struct Collider2D {
  Shape2D Shape;
  FixedVec2 Offset;      // units, in the entity's local (rotated) frame
  int32_t Layer = 0;     // 0..31
  Bool32 IsTrigger;      // reported as a trigger; never resolved against
  Bool32 IsDisabled;     // ignored by every query and by the body step
  int32_t Reserved = 0;  // zero; keeps the record free of padding
};
static_assert(std::is_trivially_copyable_v<Collider2D> &&
              std::has_unique_object_representations_v<Collider2D>);

// A static collider of a map, addressed by its index in the map's list.
struct StaticCollider2D {
  Shape2D Shape;
  Transform2D Transform;  // world position (units) and rotation (radians)
  int32_t Layer = 0;      // 0..31
  Bool32 IsTrigger;
};
static_assert(std::is_trivially_copyable_v<StaticCollider2D> &&
              std::has_unique_object_representations_v<StaticCollider2D>);

// One entity collider as this tick's queries see it. Give them in ascending entity index: that order
// is the tie-break between entity contacts.
struct EntityCollider2D {
  EntityHandle Entity;
  Transform2D Transform;
  Collider2D Collider;
  Bool32 IsDynamic;      // the entity has a PhysicsBody2D
  int32_t Reserved = 0;  // zero
};
static_assert(std::is_trivially_copyable_v<EntityCollider2D>);

}  // namespace lattice
