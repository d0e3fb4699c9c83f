/*
 * Gives a character extra speed and air control near the top of a held jump, and puts the
 * controller's normal MaxSpeed back on ticks when those conditions fail.
 */
#include "simulation/movement/apex_time_system.h"

#include "engine/fixed/fixed_math.h"
#include "simulation/movement/detail/modifier_support.h"

namespace game {

namespace {
constexpr Fixed APEX_SPEED_BONUS = Fixed::FromRaw(327680);  // 5 units/s over the controller's limit
}  // namespace

void ApexTimeSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* kcc,
                                  ApexTime* apexTime, PlayerLink* playerLink) {
  if (!detail::ModifierMayAct(frame, entity)) return;
  // Returns before MaxSpeed is written, because resetting it here would cancel the higher limit a
  // dash uses.
  if (const Dash* dash = frame.TryGet<Dash>(entity); dash != nullptr && dash->DashDuration > 0) return;
  const auto& config =
      detail::ModifierConfig<ApexTimeConfig>(frame, entity, apexTime->Config, "ApexTime", "ApexTimeConfig");
  const CustomKCCConfig& controller = detail::ControllerConfig(frame, entity, *kcc);
  const Input& input = *InputHelper::GetInput(frame, *playerLink, entity);
  if (input.Jump.IsDown() && !kcc->IsGrounded &&
      lattice::FPMath::Abs(kcc->Velocity.Y) <= config.MaxApexPointThreshold) {
    // With the default limit of 6 this allows 11 units/s; it is set from the config, not added up,
    // so repeated ticks do not accumulate.
    kcc->MaxSpeed = controller.MaxSpeed + APEX_SPEED_BONUS;
    kcc->Velocity.X += config.ApexBonus * input.MovementDirection().X;
  } else {
    kcc->MaxSpeed = controller.MaxSpeed;
  }
}

}  // namespace game
