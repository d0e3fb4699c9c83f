// AISystem: Bot population and the per-tick bot behaviour.
#pragma once

#include "simulation/model/model.h"

namespace game {

class AISystem : public lattice::SystemFilter<Bot, CustomKCC, lattice::Transform2D, Agent> {
 public:
  std::string_view Name() const override { return "AISystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, Bot* bot, CustomKCC* customKCC, lattice::Transform2D* transform2D, Agent* agent) override;
};

}  // namespace game
