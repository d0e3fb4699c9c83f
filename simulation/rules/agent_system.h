// AgentSystem: advances every agent's life cycle once per tick and executes the developer commands of
// the agent's player.
#pragma once

#include "simulation/model/model.h"
#include "simulation/rules/agent_life_cycle.h"

namespace game {

class AgentSystem : public lattice::SystemFilter<Agent, Bot, PlayerLink, lattice::Transform2D, CustomKCC> {
 public:
  std::string_view Name() const override { return "AgentSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, Agent* agent, Bot* bot,
                    PlayerLink* playerLink, lattice::Transform2D* transform2D, CustomKCC* customKCC) override;

  // The index of the checkpoint after a character's respawn checkpoint, 0 when that is past the last.
  static int32_t KillBotsAndMoveSpawnForwardDebugCommandSpawnIndex(const LevelConfig& config,
                                                                   const lattice::Transform2D& transform2D);

  // Executes the developer command the agent's player sent for this tick, if it is one of AgentSystem's.
  static void ExecuteDeveloperCommands(lattice::SimFrame& frame, const AgentContext& context);
};

}  // namespace game
