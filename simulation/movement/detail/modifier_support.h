// What the modifier systems share: when they may act, and the lookups of their records.
#pragma once

#include <string>

#include "simulation/movement/custom_kcc.h"
#include "simulation/movement/modifier_configs.h"

namespace game::detail {

// A modifier acts only on a character that can move: the map is running and its agent (when it has
// one) is alive, not being killed, not finished and not eliminated. This keeps the countdown and the
// dead free of jumps, dashes and their events.
bool ModifierMayAct(lattice::SimFrame& frame, lattice::EntityHandle entity);

[[noreturn]] void FailMissingConfig(lattice::EntityHandle entity, const char* component, const char* record);

// The record a modifier component's Config names; stops the tick when it names none.
template <typename Record>
const Record& ModifierConfig(lattice::SimFrame& frame, lattice::EntityHandle entity, AssetRef ref,
                             const char* component, const char* record) {
  const Record* found = frame.FindAsset<Record>(ref);
  if (found == nullptr) FailMissingConfig(entity, component, record);
  return *found;
}

const CustomKCCConfig& ControllerConfig(lattice::SimFrame& frame, lattice::EntityHandle entity,
                                        const CustomKCC& kcc);

// Starts a jump with the character's controller behaviour.
void Jump(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC& kcc);

}  // namespace game::detail
