#include "simulation/movement/wall_jump_system.h"

namespace game {

void WallJumpSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, CustomKCC* /*customKCC*/, PlayerLink* /*playerLink*/, WallJump* /*wallJump*/) {}

}  // namespace game
