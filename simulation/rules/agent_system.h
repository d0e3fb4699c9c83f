// AgentSystem: The agent life cycle and the developer commands.
#pragma once

#include "simulation/model/model.h"

namespace game {

class AgentSystem : public lattice::SystemFilter<Agent, Bot, PlayerLink, lattice::Transform2D, CustomKCC> {
 public:
  std::string_view Name() const override { return "AgentSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, Agent* agent, Bot* bot, PlayerLink* playerLink, lattice::Transform2D* transform2D, CustomKCC* customKCC) override;
};

}  // namespace game
