#include "simulation/rules/game_start_system.h"

namespace game {

void GameStartSystem::Update(lattice::SimFrame& /*frame*/) {}

}  // namespace game
