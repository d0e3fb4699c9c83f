/*
 * Allows a late jump shortly after leaving the ground: grounded ticks are stamped, and an airborne
 * press is compared with the last stamp.
 */
#include "simulation/movement/coyote_time_system.h"

#include "simulation/movement/detail/modifier_support.h"

namespace game {

void CoyoteTimeSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* kcc,
                                    CoyoteTime* coyote, PlayerLink* playerLink) {
  if (!detail::ModifierMayAct(frame, entity)) return;
  const auto& config = detail::ModifierConfig<CoyoteTimeConfig>(frame, entity, coyote->Config, "CoyoteTime",
                                                                "CoyoteTimeConfig");
  const int32_t tick = frame.Number();
  if (kcc->IsGrounded) {
    coyote->LastGroundedTick = tick;
    return;
  }
  const Input& input = *InputHelper::GetInput(frame, *playerLink, entity);
  // A rising character is refused, so the jump just made cannot repeat. With threshold 5 and last
  // ground at tick 100, tick 105 still jumps, 106 does not.
  if (input.Jump.WasPressed() && kcc->Velocity.Y.Raw <= 0 &&
      tick - coyote->LastGroundedTick <= config.CoyoteTicksThreshold) {
    frame.RaiseEvent(EventOnJump{entity});
    detail::Jump(frame, entity, *kcc);
  }
}

}  // namespace game
