#include "simulation/rules/spawner_system.h"

namespace game {

void SpawnerSystem::OnPlayerDataSet(lattice::SimFrame& /*frame*/, lattice::PlayerSlot /*player*/) {}

}  // namespace game
