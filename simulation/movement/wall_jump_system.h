// WallJumpSystem: Wall sliding and wall jumps.
#pragma once

#include "simulation/model/model.h"

namespace game {

// Visits entities that have a controller, a player link and wall jump settings, slowing falls
// against walls and launching jumps away from them.
class WallJumpSystem : public lattice::SystemFilter<CustomKCC, PlayerLink, WallJump> {
 public:
  std::string_view Name() const override { return "WallJumpSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* customKCC,
                    PlayerLink* playerLink, WallJump* wallJump) override;
};

}  // namespace game
