/*
 * Grants extra jumps in the air, counted per character and given back on the ground; the jump
 * itself comes from the controller behaviour.
 */
#include "simulation/movement/double_jump_system.h"

#include "simulation/movement/detail/modifier_support.h"

namespace game {

void DoubleJumpSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* kcc,
                                    PlayerLink* playerLink, DoubleJump* doubleJump,
                                    lattice::Transform2D* /*transform2D*/) {
  if (!detail::ModifierMayAct(frame, entity)) return;
  const auto& config = detail::ModifierConfig<DoubleJumpConfig>(frame, entity, doubleJump->Config,
                                                                "DoubleJump", "DoubleJumpConfig");
  const Input& input = *InputHelper::GetInput(frame, *playerLink, entity);
  // With ExtraJumps 1 the first airborne press jumps and the second is refused. The speed limit
  // also holds back a press while the character still rises fast.
  if (doubleJump->JumpCounts < config.ExtraJumps && !kcc->IsGrounded && input.Jump.WasPressed() &&
      kcc->Velocity.Y < Fixed::FromInt(config.VerticalLimiarVelocity)) {
    frame.RaiseEvent(EventOnJump{entity});
    detail::Jump(frame, entity, *kcc);
    ++doubleJump->JumpCounts;
  }
  if (kcc->IsGrounded) doubleJump->JumpCounts = 0;
}

}  // namespace game
