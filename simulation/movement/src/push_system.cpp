#include "simulation/movement/push_system.h"

namespace game {

void PushSystem::Update(lattice::SimFrame& /*frame*/) {}
void PushSystem::KCCCallbacks(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*character*/,
                 const lattice::Hit2D& /*hit*/, bool /*isLinecast*/) {}

}  // namespace game
