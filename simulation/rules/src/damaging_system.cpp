#include "simulation/rules/damaging_system.h"

namespace game {

void DamagingSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, lattice::Transform2D* /*transform2D*/, Damaging* /*damaging*/) {}
void DamagingSystem::KCCCallbacks(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*character*/,
                     const lattice::Hit2D& /*hit*/, bool /*isLinecast*/) {}

}  // namespace game
