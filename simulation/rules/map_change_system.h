// MapChangeSystem: Switching from map to map until the match ends.
#pragma once

#include "simulation/model/model.h"

namespace game {

class MapChangeSystem : public lattice::SimSystem,
                        public lattice::ISignalOnMapChanged {
 public:
  std::string_view Name() const override { return "MapChangeSystem"; }
  void Update(lattice::SimFrame& frame) override;
  void OnMapChanged(lattice::SimFrame& frame, lattice::AssetRef previousMap) override;
};

}  // namespace game
