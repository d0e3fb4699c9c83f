#include "simulation/movement/jump_input_buffer_system.h"

namespace game {

void JumpInputBufferSystem::UpdateEntity(lattice::SimFrame& /*frame*/, lattice::EntityHandle /*entity*/, CustomKCC* /*customKCC*/, JumpInputBuffer* /*jumpInputBuffer*/, PlayerLink* /*playerLink*/) {}

}  // namespace game
