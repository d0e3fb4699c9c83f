// CoyoteTimeSystem: Jumps shortly after leaving the ground.
#pragma once

#include "simulation/model/model.h"

namespace game {

class CoyoteTimeSystem : public lattice::SystemFilter<CustomKCC, CoyoteTime, PlayerLink> {
 public:
  std::string_view Name() const override { return "CoyoteTimeSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* customKCC,
                    CoyoteTime* coyoteTime, PlayerLink* playerLink) override;
};

}  // namespace game
