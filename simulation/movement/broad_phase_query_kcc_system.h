// BroadPhaseQueryKCCSystem: Lets each character's controller behaviour register this tick's physics queries.
#pragma once

#include "simulation/model/model.h"

namespace game {

class BroadPhaseQueryKCCSystem : public lattice::SystemFilter<CustomKCC, lattice::Transform2D, Bot> {
 public:
  std::string_view Name() const override { return "BroadPhaseQueryKCCSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* customKCC,
                    lattice::Transform2D* transform2D, Bot* bot) override;
};

}  // namespace game
