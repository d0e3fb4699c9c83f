// DoubleJumpSystem: Air jumps.
#pragma once

#include "simulation/model/model.h"

namespace game {

// Visits entities that hold all four listed components, so a character without DoubleJump is
// skipped; the class adds no fields, and the allowance comes from DoubleJumpConfig.
class DoubleJumpSystem
    : public lattice::SystemFilter<CustomKCC, PlayerLink, DoubleJump, lattice::Transform2D> {
 public:
  std::string_view Name() const override { return "DoubleJumpSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* customKCC,
                    PlayerLink* playerLink, DoubleJump* doubleJump,
                    lattice::Transform2D* transform2D) override;
};

}  // namespace game
