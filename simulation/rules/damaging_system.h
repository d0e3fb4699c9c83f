// DamagingSystem: Hazards that kill the characters touching them.
#pragma once

#include "simulation/model/model.h"

namespace game {

// Does its work in the controller's contact callback, where touching an entity with Damaging
// requests the kill of the character's Agent; line probes are ignored and the per-entity update is
// empty.
class DamagingSystem : public lattice::SystemFilter<lattice::Transform2D, Damaging>,
                       public ISignalKCCCallbacks {
 public:
  std::string_view Name() const override { return "DamagingSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, lattice::Transform2D* transform2D,
                    Damaging* damaging) override;
  void KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character, const lattice::Hit2D& hit,
                    bool isLinecast) override;
};

}  // namespace game
