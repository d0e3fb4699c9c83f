#include "simulation/movement/movement_system.h"

namespace game {

void MovementSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, CustomKCC* /*customKCC*/, PlayerLink* /*playerLink*/, Agent* /*agent*/, lattice::Transform2D* /*transform2D*/, Bot* /*bot*/) {}

}  // namespace game
