// TwoWayPlatformSystem: Dropping through and landing on one-way platforms.
#pragma once

#include "simulation/model/model.h"

namespace game {

// Pairs a per-tick countdown with a contact callback; both work on the character's DropPlatform.
class TwoWayPlatformSystem : public lattice::SystemFilter<CustomKCC, DropPlatform>,
                             public ISignalKCCCallbacks {
 public:
  std::string_view Name() const override { return "TwoWayPlatformSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* customKCC,
                    DropPlatform* dropPlatform) override;
  // Linecast hits are handled like other contacts, and hits on entities without a TwoWayPlatform
  // are ignored.
  void KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character, const lattice::Hit2D& hit,
                    bool isLinecast) override;
};

}  // namespace game
