#include "simulation/movement/coyote_time_system.h"

namespace game {

void CoyoteTimeSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, CustomKCC* /*customKCC*/, CoyoteTime* /*coyoteTime*/, PlayerLink* /*playerLink*/) {}

}  // namespace game
