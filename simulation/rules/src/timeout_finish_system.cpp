#include "simulation/rules/timeout_finish_system.h"

namespace game {

void TimeoutFinishSystem::Update(lattice::SimFrame& /*frame*/) {}

}  // namespace game
