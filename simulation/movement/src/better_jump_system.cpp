#include "simulation/movement/better_jump_system.h"

namespace game {

void BetterJumpSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, CustomKCC* /*customKCC*/, BetterJump* /*betterJump*/, PlayerLink* /*playerLink*/) {}

}  // namespace game
