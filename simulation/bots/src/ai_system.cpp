#include "simulation/bots/ai_system.h"

namespace game {

void AISystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, Bot* /*bot*/, CustomKCC* /*customKCC*/, lattice::Transform2D* /*transform2D*/, Agent* /*agent*/) {}

}  // namespace game
