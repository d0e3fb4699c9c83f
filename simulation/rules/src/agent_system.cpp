/*
 * Advances each agent's life cycle and then carries out the developer command its player sent for
 * this tick, if there is one. Commands move or kill either the sender or the other agents. Kills
 * go through AgentLifeCycle::Kill, so they are requests that the victim's next life cycle update
 * picks up. Moving an agent before killing it steers its respawn, because the checkpoint is later
 * picked from the position it was left at.
 */
#include "simulation/rules/agent_system.h"

#include "simulation/rules/rule_support.h"

namespace game {
namespace {

using lattice::EntityHandle;
using lattice::SimFrame;
using lattice::Transform2D;

// x and y are whole units, not raw fixed-point values.
FixedVec2 Offset(FixedVec2 point, int64_t x, int64_t y) {
  return {point.X + Fixed::FromInt(x), point.Y + Fixed::FromInt(y)};
}

// Calls visit(entity, agent, transform) for every agent but the commanding one, humans included.
template <typename Visit>
void ForEachOtherAgent(SimFrame& frame, EntityHandle commander, Visit&& visit) {
  auto filter = frame.MakeFilter<Bot, Transform2D, Agent>(false);
  EntityHandle entity;
  Bot* bot;
  Transform2D* transform;
  Agent* agent;
  while (filter.Next(entity, bot, transform, agent)) {
    if (entity != commander) visit(entity, *agent, *transform);
  }
}

void RaiseDebugWrite(SimFrame& frame, std::string_view text) {
  EventDebugWrite event;
  event.debug.Assign(text);
  frame.RaiseEvent(event);
}

}  // namespace

void AgentSystem::UpdateEntity(SimFrame& frame, EntityHandle entity, Agent* agent, Bot* bot,
                               PlayerLink* playerLink, Transform2D* transform2D, CustomKCC* customKCC) {
  const AgentContext context{entity, agent, bot, playerLink, transform2D, customKCC};
  // The life cycle runs before the commands, so a sender that kills itself dies on its next
  // update, not in this call.
  AgentLifeCycle::Update(frame, context);
  ExecuteDeveloperCommands(frame, context);
}

int32_t AgentSystem::KillBotsAndMoveSpawnForwardDebugCommandSpawnIndex(const LevelConfig& config,
                                                                       const Transform2D& transform2D) {
  // With no checkpoint behind, ClosestIndex gives -1 and the result is 0, the first checkpoint.
  // With five checkpoints, index 4 gives 5, which wraps to 0. An empty list also yields 0, so
  // callers must check the size before indexing.
  const int32_t next = AgentLifeCycle::ClosestIndex(config, transform2D.Position) + 1;
  return next < static_cast<int32_t>(config.SpawnPoints.size()) ? next : 0;
}

void AgentSystem::ExecuteDeveloperCommands(SimFrame& frame, const AgentContext& context) {
  const PlayerSlot slot = context.PlayerLink->Id;
  const lattice::SimCommand* command = CommandOf<lattice::SimCommand>(frame, slot);
  if (command == nullptr) return;
  const LevelConfig* level = CurrentLevel(frame);
  const EntityHandle self = context.Entity;

  // Handled ahead of the layout check because a kill needs no position, so it also works on a map
  // without a layout record.
  if (dynamic_cast<const KillDebugCommand*>(command) != nullptr) {
    AgentLifeCycle::Kill(*context.Agent);
    return;
  }
  if (level == nullptr) return;  // the other commands place agents on the map's layout
  const auto checkpoints = static_cast<int32_t>(level->SpawnPoints.size());

  if (dynamic_cast<const KillBotsAndMoveSpawnForwardDebugCommand*>(command) != nullptr) {
    ForEachOtherAgent(frame, self, [&](EntityHandle, Agent& agent, Transform2D& transform) {
      const int32_t index = KillBotsAndMoveSpawnForwardDebugCommandSpawnIndex(*level, transform);
      // The 2 units in X leave the checkpoint behind the agent, so the respawn search can choose
      // it.
      if (index < checkpoints)
        transform.Position = Offset(level->SpawnPoints[static_cast<size_t>(index)].Position, 2, 0);
      AgentLifeCycle::Kill(agent);
    });
  } else if (dynamic_cast<const KillBotsAndMoveSpawnBackwardDebugCommand*>(command) != nullptr) {
    ForEachOtherAgent(frame, self, [&](EntityHandle, Agent& agent, Transform2D& transform) {
      // The helper returns one past the current checkpoint, so subtracting 2 gives the one before
      // it: from index 3 it returns 4, which becomes 2. At the first checkpoint 1 becomes -1 and
      // is clamped to 0.
      int32_t index = KillBotsAndMoveSpawnForwardDebugCommandSpawnIndex(*level, transform) - 2;
      if (index < 0) index = 0;
      if (index < checkpoints) {
        // Lifting by the spawn number in whole units keeps agents sent to the same checkpoint
        // apart.
        transform.Position =
            Offset(level->SpawnPoints[static_cast<size_t>(index)].Position, 2, agent.SpawnNumber);
      }
      AgentLifeCycle::Kill(agent);
    });
  } else if (dynamic_cast<const ResetBotsDebugCommand*>(command) != nullptr) {
    ForEachOtherAgent(frame, self, [&](EntityHandle, Agent& agent, Transform2D& transform) {
      // Only the position changes here; no kill is requested, so the life cycle flags stay as they
      // were.
      transform.Position = StartPosition(level, agent.SpawnNumber);
    });
  } else if (dynamic_cast<const MoveToNextSpawnDebugCommand*>(command) != nullptr) {
    if (checkpoints > 0) {
      const int32_t index = KillBotsAndMoveSpawnForwardDebugCommandSpawnIndex(*level, *context.Transform);
      context.Transform->Position = level->SpawnPoints[static_cast<size_t>(index)].Position;
    }
  } else if (dynamic_cast<const MoveToFinishDebugCommand*>(command) != nullptr) {
    context.Transform->Position = Offset(level->FinishLinePosition, -3, 0);
  } else if (dynamic_cast<const MoveBotsToFinishDebugCommand*>(command) != nullptr) {
    auto filter = frame.MakeFilter<Transform2D>(false);
    EntityHandle entity;
    Transform2D* transform;
    int64_t k = 0;
    while (filter.Next(entity, transform)) {
      // k grows only when something is moved, so the first lands 1 unit above the finish position,
      // the next 2, with no gap for the sender.
      if (entity != self) transform->Position = Offset(level->FinishLinePosition, -3, ++k);
    }
  } else if (dynamic_cast<const FinishAndWinDebugCommand*>(command) != nullptr) {
    GlobalsOf(frame).MapsFinished = 3;
    // On a race the sender is placed 3 units past the finish line; on other maps the remaining
    // agents are asked to die instead.
    if (level->MapType == MapType::Race) {
      context.Transform->Position = Offset(level->FinishLinePosition, 3, 0);
    } else {
      RaiseDebugWrite(frame, "Killing START");
      ForEachOtherAgent(frame, self,
                        [](EntityHandle, Agent& agent, Transform2D&) { AgentLifeCycle::Kill(agent); });
      RaiseDebugWrite(frame, "Killing END");
    }
  }
}

}  // namespace game
