#include "simulation/movement/custom_kcc_system.h"

namespace game {

void CustomKCCSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, CustomKCC* /*customKCC*/, Agent* /*agent*/, lattice::Transform2D* /*transform2D*/, PlayerLink* /*playerLink*/, Bot* /*bot*/) {}

}  // namespace game
