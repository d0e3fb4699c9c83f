#include "simulation/rules/spin_platform_system.h"

namespace game {

void SpinPlatformSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, lattice::Transform2D* /*transform2D*/, SpinPlatform* /*spinPlatform*/) {}
void SpinPlatformSystem::KCCCallbacks(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*character*/,
                         const lattice::Hit2D& /*hit*/, bool /*isLinecast*/) {}

}  // namespace game
