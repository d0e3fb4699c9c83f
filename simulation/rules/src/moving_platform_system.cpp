#include "simulation/rules/moving_platform_system.h"

namespace game {

void MovingPlatformSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, lattice::Transform2D* /*transform2D*/, MovingPlatform* /*movingPlatform*/) {}
void MovingPlatformSystem::KCCCallbacks(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*character*/,
                           const lattice::Hit2D& /*hit*/, bool /*isLinecast*/) {}
void MovingPlatformSystem::OnAdded(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/,
                           MovingPlatform* /*component*/) {}

}  // namespace game
