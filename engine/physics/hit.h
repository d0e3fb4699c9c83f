// The contact record every query returns, and the query option bits.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/ecs/entity.h"
#include "engine/fixed/vec.h"

namespace lattice {

// Which colliders a query sees, and whether overlaps compute their contact geometry.
namespace QueryOptions {
inline constexpr uint32_t HIT_STATICS = 1;     // static map colliders
inline constexpr uint32_t HIT_KINEMATICS = 2;  // entity colliders without a physics body
inline constexpr uint32_t HIT_DYNAMICS = 4;    // entity colliders with a physics body
inline constexpr uint32_t HIT_TRIGGERS =
    8;  // triggers of the kinds above (a trigger also needs its kind bit)
inline constexpr uint32_t HIT_ALL = 15;
inline constexpr uint32_t COMPUTE_DETAILED_INFO = 32768;  // overlaps: penetration, normal and point
}  // namespace QueryOptions

// A contact with one collider. For overlaps without COMPUTE_DETAILED_INFO only the identity fields are
// set (penetration, normal and point stay zero); casts always fill their geometry.
struct Hit2D {
  int16_t IsTrigger = 0;             // 1 when the other collider is a trigger
  int16_t Layer = 0;                 // the other collider's layer
  int32_t StaticColliderIndex = -1;  // index in the map's static colliders; negative for an entity collider
  EntityHandle Entity;               // the other collider's entity; null for a static collider
  Fixed Penetration;                 // overlaps: depth along Normal that separates the query shape, units
  Fixed CastDistance;                // casts: distance travelled to the contact, units
  Fixed CastFraction;                // casts: that distance as a fraction of the cast (0..1)
  FixedVec2 Point;                   // world point on the other collider's surface
  FixedVec2 Normal;                  // unit normal from the other collider toward the query shape

  constexpr bool IsStatic() const { return StaticColliderIndex >= 0; }
  constexpr bool operator==(const Hit2D&) const = default;
};
static_assert(std::is_trivially_copyable_v<Hit2D> && std::has_unique_object_representations_v<Hit2D>);
static_assert(sizeof(Hit2D) == 72);

}  // namespace lattice
