/*
 * Applies the command a player sent for this tick. Teleports move all linked characters, a
 * controller change affects the sender's own character, and the remaining commands switch movement
 * systems on or off. UpdateEntity picks the action by the command's type and passes switches,
 * alone or bundled, to InterpretCommand.
 */
#include "simulation/movement/interactive_management_system.h"

#include "simulation/movement/apex_time_system.h"
#include "simulation/movement/better_jump_system.h"
#include "simulation/movement/coyote_time_system.h"
#include "simulation/movement/dash_system.h"
#include "simulation/movement/double_jump_system.h"
#include "simulation/movement/jump_input_buffer_system.h"
#include "simulation/movement/movement_system.h"
#include "simulation/movement/wall_jump_system.h"

namespace game {

namespace {

// Moves every character, humans and bots, to one entry of the list. A list the database does not hold
// or an index outside it does nothing: the command comes from a peer and must not stop the session.
void Teleport(lattice::SimFrame& frame, const ChangeTutorialCommand& command) {
  const auto* positions = frame.FindAsset<TeleportPositionsConfig>(command.Positions);
  // With three positions the valid ids are 0 to 2.
  if (positions == nullptr || command.Id < 0 ||
      static_cast<size_t>(command.Id) >= positions->Positions.size())
    return;
  const FixedVec2 target = positions->Positions[static_cast<size_t>(command.Id)].Position;
  auto characters = frame.MakeFilter<PlayerLink, lattice::Transform2D>(false);
  lattice::EntityHandle entity;
  PlayerLink* link;
  lattice::Transform2D* transform;
  while (characters.Next(entity, link, transform))
    transform->Position = target;
}

}  // namespace

void InteractiveManagementSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle /*entity*/,
                                               PlayerLink* playerLink, CustomKCC* kcc) {
  const lattice::SimCommand* command = frame.GetPlayerCommand(playerLink->Id);
  // No command for this player on this tick.
  if (command == nullptr) return;
  if (const auto* teleport = dynamic_cast<const ChangeTutorialCommand*>(command)) {
    Teleport(frame, *teleport);
  } else if (const auto* change = dynamic_cast<const ChangeKCCCommand*>(command)) {
    // An absent Id changes nothing, and the result is dropped because a path that names no
    // behaviour leaves the controller as it was.
    if (change->Id.has_value()) ApplyChangeKCC(frame, *kcc, *change->Id);
  } else if (dynamic_cast<const EnableSystemCommand*>(command) != nullptr) {
    InterpretCommand(frame, *command);
  } else if (const auto* compound = dynamic_cast<const lattice::CompoundCommand*>(command)) {
    for (const auto& entry : compound->Commands) {
      // Entries may be null. Only system switches take effect inside a compound: InterpretCommand
      // ignores a teleport, a controller change or a nested compound.
      if (entry) InterpretCommand(frame, *entry);
    }
  }
}

// Takes no entity, so a switch does not depend on which character's player sent it.
void InteractiveManagementSystem::InterpretCommand(lattice::SimFrame& frame,
                                                   const lattice::SimCommand& command) {
  const auto* enable = dynamic_cast<const EnableSystemCommand*>(&command);
  if (enable == nullptr) return;
  const bool on = enable->IsEnable;
  // The raw number comes from the command and may match no enumerator; such a value passes all the
  // cases and leaves the systems untouched. A new switchable system needs its own case here.
  switch (static_cast<SystemIndex>(enable->SystemSignal)) {
    case SystemIndex::BetterJump:
      return ToggleSystem<BetterJumpSystem>(frame, SystemIndex::BetterJump, on);
    case SystemIndex::ApexTime:
      return ToggleSystem<ApexTimeSystem>(frame, SystemIndex::ApexTime, on);
    case SystemIndex::CoyoteTime:
      return ToggleSystem<CoyoteTimeSystem>(frame, SystemIndex::CoyoteTime, on);
    case SystemIndex::JumpInputBuffer:
      return ToggleSystem<JumpInputBufferSystem>(frame, SystemIndex::JumpInputBuffer, on);
    case SystemIndex::DoubleJump:
      return ToggleSystem<DoubleJumpSystem>(frame, SystemIndex::DoubleJump, on);
    case SystemIndex::WallJump:
      return ToggleSystem<WallJumpSystem>(frame, SystemIndex::WallJump, on);
    case SystemIndex::Dash:
      return ToggleSystem<DashSystem>(frame, SystemIndex::Dash, on);
    case SystemIndex::None:
      break;
  }
  // Out-of-range values (0, 8, negative) name no system.
}

}  // namespace game
