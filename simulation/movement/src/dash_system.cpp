#include "simulation/movement/dash_system.h"

namespace game {

void DashSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, PlayerLink* /*playerLink*/, CustomKCC* /*customKCC*/, Dash* /*dash*/) {}
void DashSystem::OnKCCTunnelingCorrection(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*character*/) {}

}  // namespace game
