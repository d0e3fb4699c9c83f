#include "simulation/movement/interactive_management_system.h"

namespace game {

void InteractiveManagementSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, PlayerLink* /*playerLink*/, CustomKCC* /*customKCC*/) {}

}  // namespace game
