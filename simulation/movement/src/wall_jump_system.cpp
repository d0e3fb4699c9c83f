/*
 * Brakes the fall of an airborne character that pushes into a wall and turns a jump press there
 * into a launch away from it, using the contact stored in the controller's last query result.
 */
#include "simulation/movement/wall_jump_system.h"

#include "engine/fixed/fixed_math.h"
#include "simulation/movement/detail/modifier_support.h"

namespace game {

namespace {
constexpr Fixed STEEPEST_WALL = Fixed::FromInt(91);    // degrees; steeper contacts are overhangs
constexpr Fixed TOWARD_WALL = Fixed::FromRaw(-32768);  // input . away at or below: pushing into the wall
}  // namespace

void WallJumpSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* kcc,
                                  PlayerLink* playerLink, WallJump* wallJump) {
  if (!detail::ModifierMayAct(frame, entity)) return;
  const QueryData& query = kcc->QueryResult;
  if (kcc->IsGrounded || !query.IsTouching) return;
  const auto& config =
      detail::ModifierConfig<WallJumpConfig>(frame, entity, wallJump->Config, "WallJump", "WallJumpConfig");
  // Normal points from the character into the wall.
  const FixedVec2 away{query.Normal.X.Raw > 0 ? lattice::FixedConst::MinusOne : lattice::FixedConst::One,
                       Fixed{}};
  if (query.Angle > STEEPEST_WALL || query.Angle < config.MinimumAngle) return;
  const Input& input = *InputHelper::GetInput(frame, *playerLink, entity);
  // TOWARD_WALL is -0.5: with a wall on the right, away is (-1, 0), so an input X of 0.5 or more
  // counts as pushing in. The speed test leaves a rising character unbraked.
  if (FixedVec2::Dot(input.MovementDirection(), away) <= TOWARD_WALL && kcc->Velocity.Y.Raw < 0) {
    kcc->Velocity.Y = lattice::FPMath::Clamp(kcc->Velocity.Y, -config.DragVelocity, config.DragVelocity);
  }
  if (input.Jump.WasPressed()) {
    detail::Jump(frame, entity, *kcc);
    kcc->InputSpeed = Fixed{};
    // Impulse carries no direction of its own; away.X, either 1 or -1, supplies the sign.
    kcc->Velocity.X = config.Impulse * away.X;
  }
}

}  // namespace game
