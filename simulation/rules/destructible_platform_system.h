// DestructiblePlatformSystem: Platforms that drop away after being landed on.
#pragma once

#include "simulation/model/model.h"

namespace game {

// Splits the work between two entry points that share the platform component: the contact callback
// arms the timer of an idle platform, and the per-tick update then sinks it, disables its collider
// and finally restores it.
class DestructiblePlatformSystem : public lattice::SystemFilter<lattice::Transform2D, DestructiblePlatform>,
                                   public ISignalKCCCallbacks {
 public:
  std::string_view Name() const override { return "DestructiblePlatformSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, lattice::Transform2D* transform2D,
                    DestructiblePlatform* destructiblePlatform) override;
  void KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character, const lattice::Hit2D& hit,
                    bool isLinecast) override;
};

}  // namespace game
