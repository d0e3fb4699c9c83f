/*
 * Lets a moving character shove a dynamic body while Push is held. It has no work per tick: the
 * controller's contact pass signals each contact, and the callback filters it before applying
 * force to both sides.
 */
#include "simulation/movement/push_system.h"

#include "engine/fixed/fixed_math.h"
#include "engine/fixed/int128.h"
#include "engine/physics/frame/physics_frame.h"
#include "simulation/movement/detail/modifier_support.h"

namespace game {

namespace {
constexpr Fixed PUSH_HEIGHT = Fixed::FromRaw(32768);  // the contact within half a unit of the centre's height
constexpr int64_t TOWARD_RAW = 65536;                 // (contact X - X) * Velocity.X, raw product, at least
}  // namespace

void PushSystem::Update(lattice::SimFrame& /*frame*/) {}

void PushSystem::KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character,
                              const lattice::Hit2D& hit, bool /*isLinecast*/) {
  if (hit.IsStatic() || hit.Entity.IsNull()) return;
  // Contacts without a physics body, such as plain triggers, have nothing to push.
  lattice::PhysicsBody2D* body = frame.TryGet<lattice::PhysicsBody2D>(hit.Entity);
  if (body == nullptr) return;
  CustomKCC* kcc = frame.TryGet<CustomKCC>(character);
  const Push* push = frame.TryGet<Push>(character);
  const PlayerLink* link = frame.TryGet<PlayerLink>(character);
  const lattice::Transform2D* transform = frame.TryGet<lattice::Transform2D>(character);
  if (kcc == nullptr || push == nullptr || link == nullptr || transform == nullptr) return;

  const FixedVec2 position = transform->Position;
  const Fixed towardX = hit.Point.X - position.X;
  if (!InputHelper::GetInput(frame, *link, character)->Push.IsDown()) return;
  if (lattice::FPMath::Abs(position.Y - hit.Point.Y) >= PUSH_HEIGHT) return;  // touched at the head or feet
  if (kcc->State != KCCState::MOVING) return;
  // Both factors carry 16 fraction bits. A contact 0.5 to the right at speed 2 gives 32768 *
  // 131072, far above the limit; speed -2 gives a negative product. Int128 keeps large values from
  // overflowing.
  if (lattice::Int128{towardX.Raw} * kcc->Velocity.X.Raw < TOWARD_RAW) return;  // not moving toward it

  const auto& config =
      detail::ModifierConfig<PushConfig>(frame, character, push->Config, "Push", "PushConfig");
  const FixedVec2 impulse{towardX.Raw <= 0 ? -config.Force : config.Force, Fixed{}};
  body->AddLinearImpulse(impulse);
  // Replaces the whole velocity, vertical part included, while the controller is still in its
  // contact pass.
  kcc->Velocity = impulse;
}

}  // namespace game
