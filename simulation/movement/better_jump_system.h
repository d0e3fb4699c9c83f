// BetterJumpSystem: Fall and low-jump gravity multipliers.
#pragma once

#include "simulation/model/model.h"

namespace game {

// Visits entities that carry a controller, a BetterJump and a player link; the class adds no
// fields, so its tuning comes through the component's Config.
class BetterJumpSystem : public lattice::SystemFilter<CustomKCC, BetterJump, PlayerLink> {
 public:
  std::string_view Name() const override { return "BetterJumpSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* customKCC,
                    BetterJump* betterJump, PlayerLink* playerLink) override;
};

}  // namespace game
