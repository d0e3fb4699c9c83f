#include "simulation/movement/dash_system.h"

#include "engine/fixed/fixed_math.h"
#include "simulation/movement/detail/modifier_support.h"

namespace game {

namespace FPMath = lattice::FPMath;

void DashSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, PlayerLink* playerLink,
                              CustomKCC* kcc, Dash* dash) {
  if (!detail::ModifierMayAct(frame, entity)) return;
  const auto& config = detail::ModifierConfig<DashConfig>(frame, entity, dash->Config, "Dash", "DashConfig");
  const CustomKCCConfig& controller = detail::ControllerConfig(frame, entity, *kcc);

  if (dash->DashDuration < 1) {
    // Not dashing: the clock counts the ticks since the last dash, down to -ReloadTimeTicks.
    const int32_t since = dash->DashDuration;
    if (since > -config.ReloadTimeTicks) dash->DashDuration = since - 1;
    if (since <= -config.ReloadTimeTicks && dash->DashRemaining == 0) dash->DashRemaining = config.DashCount;
    const Input& input = *InputHelper::GetInput(frame, *playerLink, entity);
    const FixedVec2 direction = input.MovementDirection();
    if (input.Dash.WasPressed() && dash->DashRemaining > 0 && direction != FixedVec2{}) {
      frame.RaiseEvent(EventOnDash{entity});
      --dash->DashRemaining;
      dash->DashDir = direction;
      dash->DashDuration = config.DashDurationInTicks;
    }
    return;
  }

  // Dashing: diagonal dashes are as fast as straight ones.
  kcc->MaxSpeed = controller.MaxSpeed + config.DashForce;
  kcc->Velocity = FPMath::Normalize(dash->DashDir) * kcc->MaxSpeed;
  if (--dash->DashDuration == 0) {
    kcc->Velocity = FPMath::Normalize(kcc->Velocity) * controller.MaxSpeed;
    kcc->MaxSpeed = controller.MaxSpeed;
  }
}

void DashSystem::OnKCCTunnelingCorrection(lattice::SimFrame& frame, lattice::EntityHandle character) {
  Dash* dash = frame.TryGet<Dash>(character);
  // Only a running dash is cut; a correction during the reload leaves the reload count alone.
  if (dash == nullptr || dash->DashDuration < 1) return;
  dash->DashDuration = -1;
  // The cut dash gives its speed limit back, as the dash's own last tick does.
  if (CustomKCC* kcc = frame.TryGet<CustomKCC>(character)) {
    if (const auto* controller = frame.FindAsset<CustomKCCConfig>(kcc->Config))
      kcc->MaxSpeed = controller->MaxSpeed;
  }
}

}  // namespace game
