// GameStartSystem: The start sequence and countdown of every map.
#pragma once

#include "simulation/model/model.h"

namespace game {

class GameStartSystem : public lattice::SimSystem {
 public:
  std::string_view Name() const override { return "GameStartSystem"; }
  void Update(lattice::SimFrame& frame) override;
};

}  // namespace game
