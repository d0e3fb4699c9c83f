#include "simulation/rules/destructible_platform_system.h"

namespace game {

void DestructiblePlatformSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, lattice::Transform2D* /*transform2D*/, DestructiblePlatform* /*destructiblePlatform*/) {}
void DestructiblePlatformSystem::KCCCallbacks(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*character*/,
                                 const lattice::Hit2D& /*hit*/, bool /*isLinecast*/) {}

}  // namespace game
