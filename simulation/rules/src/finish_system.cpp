#include "simulation/rules/finish_system.h"

namespace game {

void FinishSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, PlayerLink* /*playerLink*/, Agent* /*agent*/, lattice::Transform2D* /*transform2D*/) {}

}  // namespace game
