#include "simulation/rules/map_change_system.h"

namespace game {

void MapChangeSystem::Update(lattice::SimFrame& /*frame*/) {}
void MapChangeSystem::OnMapChanged(lattice::SimFrame& /*frame*/, lattice::AssetRef /*previousMap*/) {}

}  // namespace game
