// MovementSystem: Running, jumping and the character events.
#pragma once

#include "simulation/model/model.h"

namespace game {

class MovementSystem : public lattice::SystemFilter<CustomKCC, PlayerLink, Agent, lattice::Transform2D, Bot> {
 public:
  std::string_view Name() const override { return "MovementSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* customKCC,
                    PlayerLink* playerLink, Agent* agent, lattice::Transform2D* transform2D,
                    Bot* bot) override;
};

// The effect of ChangeKCCCommand on one controller: the behaviour asset at the path replaces the current
// one and the contact normal is reset; false (and no change) when the path names no behaviour.
bool ApplyChangeKCC(lattice::SimFrame& frame, CustomKCC& kcc, std::string_view behaviourPath);

}  // namespace game
