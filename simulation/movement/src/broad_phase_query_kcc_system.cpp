#include "simulation/movement/broad_phase_query_kcc_system.h"

namespace game {

void BroadPhaseQueryKCCSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, CustomKCC* /*customKCC*/, lattice::Transform2D* /*transform2D*/, Bot* /*bot*/) {}

}  // namespace game
