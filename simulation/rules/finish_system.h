// FinishSystem: Finishing, qualification and elimination.
#pragma once

#include "simulation/model/model.h"

namespace game {

class FinishSystem : public lattice::SystemFilter<PlayerLink, Agent, lattice::Transform2D> {
 public:
  std::string_view Name() const override { return "FinishSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, PlayerLink* playerLink, Agent* agent, lattice::Transform2D* transform2D) override;
};

}  // namespace game
