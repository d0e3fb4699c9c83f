#include "simulation/movement/double_jump_system.h"

namespace game {

void DoubleJumpSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, CustomKCC* /*customKCC*/, PlayerLink* /*playerLink*/, DoubleJump* /*doubleJump*/, lattice::Transform2D* /*transform2D*/) {}

}  // namespace game
