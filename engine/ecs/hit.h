// The platform's contact record, as the physics queries report it and the controller signals pass it on.
#pragma once

#include <cstdint>

#include "engine/ecs/entity.h"
#include "engine/fixed/vec.h"

namespace lattice {

struct Hit2D {
  FixedVec2 Point;        // contact point, world space
  FixedVec2 Normal;       // unit, from the other collider toward the query shape
  Fixed Penetration;      // overlap depth of an overlap contact
  Fixed CastDistance;     // distance along a cast at which the contact occurs
  EntityHandle Entity;    // the other collider's entity; null for a static collider
  int32_t StaticColliderIndex = -1;  // index of a static map collider, negative for an entity's collider
  uint16_t IsTrigger = 0;            // 1 when the other collider is a trigger
  uint8_t Padding[2] = {};

  bool IsStatic() const { return StaticColliderIndex >= 0; }
};
static_assert(sizeof(Hit2D) == 64);

}  // namespace lattice
