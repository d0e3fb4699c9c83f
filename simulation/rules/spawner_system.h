// SpawnerSystem: Spawns a player's character when its data arrives.
#pragma once

#include "simulation/model/model.h"

namespace game {

class SpawnerSystem : public lattice::SystemSignalsOnly,
                      public lattice::ISignalOnPlayerDataSet {
 public:
  std::string_view Name() const override { return "SpawnerSystem"; }
  void OnPlayerDataSet(lattice::SimFrame& frame, lattice::PlayerSlot player) override;
};

}  // namespace game
