/*
 * Holds what the movement modifiers share: the test whether a character may act, the controller
 * config lookup and the jump. Missing assets end in a failure message that names the character by
 * index and version.
 */
#include "simulation/movement/detail/modifier_support.h"

namespace game::detail {

namespace {
std::string Describe(lattice::EntityHandle entity) {
  return "character (" + std::to_string(entity.Index) + ", " + std::to_string(entity.Version) + ")";
}
}  // namespace

// The global input switch is tested first and stops everyone. A character without an Agent counts
// as able to move.
bool ModifierMayAct(lattice::SimFrame& frame, lattice::EntityHandle entity) {
  if (!GlobalsOf(frame).InputEnabled) return false;
  const Agent* agent = frame.TryGet<Agent>(entity);
  return agent == nullptr || !agent->MovementDisabled();
}

void FailMissingConfig(lattice::EntityHandle entity, const char* component, const char* record) {
  lattice::SimFrame::Fail(Describe(entity) + " carries " + component + " but its Config names no " + record +
                          " asset: give the prototype's " + component + " a Config");
}

const CustomKCCConfig& ControllerConfig(lattice::SimFrame& frame, lattice::EntityHandle entity,
                                        const CustomKCC& kcc) {
  const auto* config = frame.FindAsset<CustomKCCConfig>(kcc.Config);
  if (config == nullptr) {
    lattice::SimFrame::Fail(Describe(entity) +
                            " has no controller config: CustomKCC.Config names no CustomKCCConfig asset");
  }
  return *config;
}

// Sets off the behaviour's jump without raising EventOnJump, so callers raise it themselves; none
// of the ground or timing conditions are tested here.
void Jump(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC& kcc) {
  const CustomKCCBehaviour* behaviour = CustomKCCBehaviour::Find(frame.Assets(), kcc.Behavior);
  if (behaviour == nullptr) {
    lattice::SimFrame::Fail(Describe(entity) +
                            " cannot jump: CustomKCC.Behavior names no controller behaviour asset");
  }
  behaviour->Jump(frame, kcc);
}

}  // namespace game::detail
