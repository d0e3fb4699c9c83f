// MovingPlatformSystem: platforms shuttling between two points, carrying the characters they touch.
#pragma once

#include "simulation/model/model.h"

namespace game {

class MovingPlatformSystem : public lattice::SystemFilter<lattice::Transform2D, MovingPlatform>,
                             public ISignalKCCCallbacks,
                             public lattice::ISignalOnComponentAdded<MovingPlatform> {
 public:
  std::string_view Name() const override { return "MovingPlatformSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, lattice::Transform2D* transform2D,
                    MovingPlatform* movingPlatform) override;
  void KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character, const lattice::Hit2D& hit,
                    bool isLinecast) override;
  void OnAdded(lattice::SimFrame& frame, lattice::EntityHandle entity, MovingPlatform* component) override;

  // Turns the platform around once it is farther from its root than the offset it heads for.
  static void InvertDirection(const PlatformConfig& config, lattice::Transform2D& transform,
                              MovingPlatform& platform, FixedVec2 step);
};

}  // namespace game
