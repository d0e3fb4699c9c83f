#include "simulation/rules/agent_system.h"

namespace game {

void AgentSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, Agent* /*agent*/, Bot* /*bot*/, PlayerLink* /*playerLink*/, lattice::Transform2D* /*transform2D*/, CustomKCC* /*customKCC*/) {}

}  // namespace game
