// The 2D physics body component: a pushable object moved by the body step (gravity, impulses,
// forces), resolved against static and kinematic colliders.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/fixed/vec.h"

namespace lattice {

namespace BodyFlags {
inline constexpr uint32_t DISABLED = 1;        // not integrated; accumulators are kept
inline constexpr uint32_t IGNORE_GRAVITY = 2;  // gravity does not act on the body
inline constexpr uint32_t FREEZE_X = 4;        // horizontal velocity stays 0
inline constexpr uint32_t FREEZE_Y = 8;        // vertical velocity stays 0
}  // namespace BodyFlags

// Surfaces the body ran into or was pushed out of in its last step (bits of PhysicsBody2D::Contacts);
// a body at rest against a wall it no longer moves into does not report it.
namespace BodyContacts {
inline constexpr uint32_t GROUND = 1;   // a supporting surface below
inline constexpr uint32_t CEILING = 2;  // a surface above
inline constexpr uint32_t WALL = 4;     // a steep surface at a side
}  // namespace BodyContacts

struct PhysicsBody2D {
  FixedVec2 Velocity;            // units/s
  FixedVec2 Impulse;             // accumulated linear impulse, mass * units/s; consumed by the next step
  FixedVec2 Force;               // accumulated force, mass * units/s^2; consumed by the next step
  Fixed Mass = FixedConst::One;  // > 0; a body with mass <= 0 ignores impulses and forces
  Fixed GravityScale = FixedConst::One;  // multiplies the step's gravity
  Fixed Drag;                            // linear damping, 1/s (velocity loses Drag * dt of itself per step)
  Fixed Friction;         // on a supporting surface, horizontal deceleration = Friction * |gravity|
  uint32_t Flags = 0;     // BodyFlags
  uint32_t Contacts = 0;  // BodyContacts of the last step

  // Adds a linear impulse (mass * units/s); it changes the velocity by impulse / Mass at the next step.
  constexpr void AddLinearImpulse(FixedVec2 impulse) { Impulse += impulse; }
  constexpr void AddForce(FixedVec2 force) { Force += force; }
};
static_assert(std::is_trivially_copyable_v<PhysicsBody2D> &&
              std::has_unique_object_representations_v<PhysicsBody2D>);

}  // namespace lattice
