/*
 * Lets characters fall through one-way platforms or land on them from above. Contacts decide
 * between the two, and TimeForDown remembers a drop between ticks while UpdateEntity counts it
 * down.
 */
#include "simulation/rules/two_way_platform_system.h"

#include "simulation/movement/custom_kcc.h"

namespace game {

namespace {
constexpr int32_t DROP_TICKS = 4;
constexpr Fixed HOLD_SLACK = Fixed::FromRaw(6553);  // 0.1
}  // namespace

void TwoWayPlatformSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/,
                                        CustomKCC* /*kcc*/, DropPlatform* drop) {
  if (drop->TimeForDown > 0) --drop->TimeForDown;
}

void TwoWayPlatformSystem::KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character,
                                        const lattice::Hit2D& hit, bool /*isLinecast*/) {
  if (hit.Entity.IsNull() || !frame.Has<TwoWayPlatform>(hit.Entity)) return;
  DropPlatform* drop = frame.TryGet<DropPlatform>(character);
  CustomKCC* kcc = frame.TryGet<CustomKCC>(character);
  if (drop == nullptr || kcc == nullptr) return;
  const Input& input = *InputHelper::GetInput(frame, frame.Get<PlayerLink>(character), character);
  lattice::Transform2D& transform = frame.Get<lattice::Transform2D>(character);
  const auto* config = frame.FindAsset<CustomKCCConfig>(kcc->Config);
  if (config == nullptr)
    lattice::SimFrame::Fail("a character on a one-way platform has no controller config");
  const lattice::Transform2D& platform = frame.Get<lattice::Transform2D>(hit.Entity);

  const bool below = !(transform.Position.Y > platform.Position.Y);
  // A running timer is refilled by every further contact, so the character keeps falling until it
  // has left the platform; only after some ticks without contact can it land again.
  if (below || input.MovementDirection().Y.Raw < 0 || drop->TimeForDown != 0) {
    kcc->IsGrounded = false;  // pass through
    drop->TimeForDown = DROP_TICKS;
    return;
  }
  kcc->IsGrounded = true;
  if (kcc->Velocity.Y.Raw < 0) {
    const Fixed feet = transform.Position.Y - config->ShapeExtents.Y;
    // With Y at 2 and a half height of 0.5 the feet are at 1.5; a fall of 0.17 passes a contact at
    // 1.4, so Y becomes 1.9.
    if (feet + kcc->Velocity.Y * frame.DeltaTime() <= hit.Point.Y) {
      transform.Position.Y = hit.Point.Y + config->ShapeExtents.Y;  // stand exactly on the contact
    } else {
      // Leaves about 0.1 of the overlap: a penetration of 0.25 lifts the character by 0.15.
      transform.Position.Y += hit.Penetration - HOLD_SLACK;
    }
    kcc->Velocity.Y = Fixed{};
  }
}

}  // namespace game
