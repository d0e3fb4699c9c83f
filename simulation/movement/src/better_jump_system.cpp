/*
 * Makes jumps shape themselves in the air by adding a multiple of the controller's gravity to
 * vertical speed, chosen by falling or rising without Jump held; a grounded character only gets
 * its configured MaxSpeed back.
 */
#include "simulation/movement/better_jump_system.h"

#include "simulation/movement/detail/modifier_support.h"

namespace game {

void BetterJumpSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* kcc,
                                    BetterJump* betterJump, PlayerLink* playerLink) {
  if (!detail::ModifierMayAct(frame, entity)) return;
  const auto& config = detail::ModifierConfig<BetterJumpConfig>(frame, entity, betterJump->Config,
                                                                "BetterJump", "BetterJumpConfig");
  const CustomKCCConfig& controller = detail::ControllerConfig(frame, entity, *kcc);
  if (kcc->IsGrounded) {
    kcc->MaxSpeed = controller.MaxSpeed;
    return;
  }
  const Fixed gravity = controller.Gravity.Y;  // signed: negative points down
  // At exactly zero vertical speed neither branch runs. Falling with Gravity.Y -10 and
  // FallMultiplier 2 adds -20 units/s per second.
  if (kcc->Velocity.Y.Raw < 0) {
    kcc->Velocity.Y += (config.FallMultiplier * gravity) * frame.DeltaTime();
  } else if (kcc->Velocity.Y.Raw > 0 && !InputHelper::GetInput(frame, *playerLink, entity)->Jump.IsDown()) {
    kcc->Velocity.Y += (config.LowJumpMultiplier * gravity) * frame.DeltaTime();
  }
}

}  // namespace game
