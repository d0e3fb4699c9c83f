// JumpInputBufferSystem: Jump presses made just before landing.
#pragma once

#include "simulation/model/model.h"

namespace game {

// Steps characters that carry a JumpInputBuffer beside their controller and player link; the class
// adds no fields, so a buffered press is not remembered here.
class JumpInputBufferSystem : public lattice::SystemFilter<CustomKCC, JumpInputBuffer, PlayerLink> {
 public:
  std::string_view Name() const override { return "JumpInputBufferSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* customKCC,
                    JumpInputBuffer* jumpInputBuffer, PlayerLink* playerLink) override;
};

}  // namespace game
