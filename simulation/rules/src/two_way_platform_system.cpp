#include "simulation/rules/two_way_platform_system.h"

namespace game {

void TwoWayPlatformSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, CustomKCC* /*customKCC*/, DropPlatform* /*dropPlatform*/) {}
void TwoWayPlatformSystem::KCCCallbacks(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*character*/,
                           const lattice::Hit2D& /*hit*/, bool /*isLinecast*/) {}

}  // namespace game
