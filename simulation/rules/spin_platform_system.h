// SpinPlatformSystem: Rotating platforms.
#pragma once

#include "simulation/model/model.h"

namespace game {

// Declares two entry points: an update for entities with a transform and a SpinPlatform, and a
// controller callback that receives the character, the hit and whether a line probe found it.
class SpinPlatformSystem : public lattice::SystemFilter<lattice::Transform2D, SpinPlatform>,
                           public ISignalKCCCallbacks {
 public:
  std::string_view Name() const override { return "SpinPlatformSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, lattice::Transform2D* transform2D,
                    SpinPlatform* spinPlatform) override;
  void KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character, const lattice::Hit2D& hit,
                    bool isLinecast) override;
};

}  // namespace game
