#include "simulation/movement/jump_input_buffer_system.h"

#include "simulation/movement/detail/modifier_support.h"

namespace game {

void JumpInputBufferSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity,
                                         CustomKCC* kcc, JumpInputBuffer* buffer, PlayerLink* playerLink) {
  if (!detail::ModifierMayAct(frame, entity)) return;
  const auto& config = detail::ModifierConfig<JumpInputBufferConfig>(
      frame, entity, buffer->Config, "JumpInputBuffer", "JumpInputBufferConfig");
  const Input& input = *InputHelper::GetInput(frame, *playerLink, entity);
  const int32_t tick = frame.Number();
  // A press is stored only when it has a tick number above 0 (a press can never report on tick 0), so
  // neither the consumed mark -1 nor the prototype's 0 reads as a fresh press early in a session.
  const bool buffered = buffer->JumpPressedTime > 0;
  if (kcc->IsGrounded && buffered && tick - buffer->JumpPressedTime <= config.JumpTicksThreshold &&
      !input.Jump.WasPressed()) {
    buffer->JumpPressedTime = -1;
    frame.RaiseEvent(EventOnJump{entity});
    detail::Jump(frame, entity, *kcc);
  }
  if (!kcc->IsGrounded && kcc->Velocity.Y.Raw < 0 && input.Jump.WasPressed()) buffer->JumpPressedTime = tick;
}

}  // namespace game
