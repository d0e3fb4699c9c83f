#include "simulation/rules/damaging_system.h"

#include "simulation/rules/agent_life_cycle.h"

namespace game {

void DamagingSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/,
                                  lattice::Transform2D* /*transform2D*/, Damaging* /*damaging*/) {}

void DamagingSystem::KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character,
                                  const lattice::Hit2D& hit, bool isLinecast) {
  // Only the controller's contacts kill, not its line probes; static map colliders are never hazards.
  if (isLinecast || hit.IsStatic() || !frame.Has<Damaging>(hit.Entity)) return;
  if (Agent* agent = frame.TryGet<Agent>(character)) AgentLifeCycle::Kill(*agent);
}

}  // namespace game
