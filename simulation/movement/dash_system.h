// DashSystem: Dashes.
#pragma once

#include "simulation/model/model.h"

namespace game {

// Works through two entry points, the per-entity step and a tunnelling-correction signal that
// names one character; the class adds no fields, so dash state sits in components.
class DashSystem : public lattice::SystemFilter<PlayerLink, CustomKCC, Dash>,
                   public ISignalOnKCCTunnelingCorrection {
 public:
  std::string_view Name() const override { return "DashSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, PlayerLink* playerLink,
                    CustomKCC* customKCC, Dash* dash) override;
  void OnKCCTunnelingCorrection(lattice::SimFrame& frame, lattice::EntityHandle character) override;
};

}  // namespace game
