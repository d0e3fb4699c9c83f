#include "simulation/movement/movement_system.h"

#include "engine/fixed/fixed_math.h"
#include "simulation/movement/custom_kcc.h"

namespace game {

namespace FPMath = lattice::FPMath;

namespace {
constexpr Fixed CATCH_UP = Fixed::FromRaw(72089);  // about 1.1

// Whether any character (finished and eliminated ones included) is further right than `x`: the same as
// x being below the leader's X, and for most characters answered after a few of them.
bool AnyCharacterAhead(lattice::SimFrame& frame, Fixed x) {
  auto characters = frame.MakeFilter<CustomKCC, lattice::Transform2D>();
  lattice::EntityHandle entity;
  CustomKCC* kcc;
  lattice::Transform2D* transform;
  while (characters.Next(entity, kcc, transform)) {
    if (transform->Position.X > x) return true;
  }
  return false;
}
}  // namespace

void MovementSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* kcc,
                                  PlayerLink* playerLink, Agent* agent, lattice::Transform2D* transform,
                                  Bot* /*bot*/) {
  if (!GlobalsOf(frame).InputEnabled) return;
  if (agent->MovementDisabled()) {
    kcc->Velocity = {};
    kcc->IsGrounded = false;
    return;
  }
  const Input& input = *InputHelper::GetInput(frame, *playerLink, entity);
  const CustomKCCBehaviour* behaviour = CustomKCCBehaviour::Find(frame.Assets(), kcc->Behavior);
  const auto* config = frame.FindAsset<CustomKCCConfig>(kcc->Config);
  if (behaviour == nullptr || config == nullptr) {
    lattice::SimFrame::Fail("a character needs a controller config and behaviour asset");
  }

  if (input.Jump.WasPressed() && kcc->IsGrounded) {
    behaviour->Jump(frame, *kcc);
    frame.RaiseEvent(EventOnJump{entity});
  }
  if (kcc->MaxSpeed.Raw == 0) kcc->MaxSpeed = config->MaxSpeed;

  // Catch-up: anyone behind the leader may run 10% faster; the limit follows at one unit/s per second.
  const Fixed target =
      AnyCharacterAhead(frame, transform->Position.X) ? config->MaxSpeed * CATCH_UP : config->MaxSpeed;
  kcc->MaxSpeed = lattice::FPHelper::Interpolate(kcc->MaxSpeed, target, frame.DeltaTime());

  const Fixed inputX = input.MovementDirection().X;
  behaviour->Move(frame, entity, FixedVec2{inputX, Fixed{}}, *kcc);

  frame.RaiseEvent(EventOnPlayerUpdateGrounded{entity, kcc->IsGrounded});
  frame.RaiseEvent(EventOnPlayerUpdateSpeed{entity, kcc->Velocity.X});
  frame.RaiseEvent(EventOnPlayerUpdateLedge{entity, kcc->State == KCCState::GRABONEDGE});
  const uint8_t ground = kcc->QueryResult.GroundStatus;
  frame.RaiseEvent(EventOnPlayerUpdateEdge{entity, ground == 1 || ground == 2});

  if (inputX.Raw == 0 || kcc->State == KCCState::GRABONEDGE || input.Jump.IsDown()) {
    const Fixed v = kcc->Velocity.X;
    if (v.Raw != 0) frame.RaiseEvent(EventOnPlayerUpdateDirection{entity, v.Raw > 0});
  } else {
    frame.RaiseEvent(EventOnPlayerUpdateDirection{entity, inputX.Raw > 0});
  }
}

bool ApplyChangeKCC(lattice::SimFrame& frame, CustomKCC& kcc, std::string_view behaviourPath) {
  const CustomKCCBehaviour* behaviour = CustomKCCBehaviour::FindByPath(frame.Assets(), behaviourPath);
  if (behaviour == nullptr) return false;  // a path that names no behaviour leaves the controller as it is
  kcc.Behavior = AssetRef{behaviour->Id};
  kcc.QueryResult.Normal = FixedVec2{Fixed{}, -lattice::FixedConst::One};
  return true;
}

}  // namespace game
