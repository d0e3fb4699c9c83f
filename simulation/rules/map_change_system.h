// MapChangeSystem: after a finished map's delay, switches to the next map of the match (or announces
// the match's end), and puts every character back on its start position when the map changes.
#pragma once

#include "simulation/model/model.h"

namespace game {

class MapChangeSystem : public lattice::SimSystem, public lattice::ISignalOnMapChanged {
 public:
  static constexpr FixedVec2 PARKING_POSITION{Fixed::FromInt(-10000), Fixed::FromInt(-10000)};

  std::string_view Name() const override { return "MapChangeSystem"; }
  void Update(lattice::SimFrame& frame) override;
  void OnMapChanged(lattice::SimFrame& frame, lattice::AssetRef previousMap) override;

  // Sets the next map of the match, or raises EventMatchFinished after the fourth.
  static void ChangeMap(lattice::SimFrame& frame);
};

}  // namespace game
