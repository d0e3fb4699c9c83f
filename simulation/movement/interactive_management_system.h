// InteractiveManagementSystem: Executes the movement switches: controller change, teleport, system toggles.
#pragma once

#include "simulation/model/model.h"

namespace game {

class InteractiveManagementSystem : public lattice::SystemFilter<PlayerLink, CustomKCC> {
 public:
  std::string_view Name() const override { return "InteractiveManagementSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, PlayerLink* playerLink, CustomKCC* customKCC) override;
};

}  // namespace game
