/*
 * Runs the controller step of each character that may move, by handing its components to the
 * behaviour asset it names.
 */
#include "simulation/movement/custom_kcc_system.h"

#include "simulation/movement/custom_kcc.h"

namespace game {

void CustomKCCSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* kcc,
                                   Agent* agent, lattice::Transform2D* transform, PlayerLink* playerLink,
                                   Bot* bot) {
  // A character that cannot move neither falls nor collides.
  if (!GlobalsOf(frame).InputEnabled || agent->MovementDisabled()) return;
  const CustomKCCBehaviour* behaviour = CustomKCCBehaviour::Find(frame.Assets(), kcc->Behavior);
  if (behaviour == nullptr) lattice::SimFrame::Fail("CustomKCC.Behavior names no controller behaviour asset");
  // The behaviour is const and reached by pointer, so what changes per character must go through
  // the filter's component pointers.
  behaviour->UpdateKCC(frame, KCCFilter{entity, kcc, agent, transform, playerLink, bot});
}

}  // namespace game
