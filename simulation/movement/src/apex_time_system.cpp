#include "simulation/movement/apex_time_system.h"

namespace game {

void ApexTimeSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, CustomKCC* /*customKCC*/, ApexTime* /*apexTime*/, PlayerLink* /*playerLink*/) {}

}  // namespace game
