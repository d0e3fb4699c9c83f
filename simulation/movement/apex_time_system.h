// ApexTimeSystem: Speed bonus near the apex of a jump.
#pragma once

#include "simulation/model/model.h"

namespace game {

class ApexTimeSystem : public lattice::SystemFilter<CustomKCC, ApexTime, PlayerLink> {
 public:
  std::string_view Name() const override { return "ApexTimeSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* customKCC,
                    ApexTime* apexTime, PlayerLink* playerLink) override;
};

}  // namespace game
