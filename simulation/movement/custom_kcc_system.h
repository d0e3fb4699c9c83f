// CustomKCCSystem: Lets the controller behaviour resolve contacts, apply gravity and move each character.
#pragma once

#include "simulation/model/model.h"

namespace game {

class CustomKCCSystem
    : public lattice::SystemFilter<CustomKCC, Agent, lattice::Transform2D, PlayerLink, Bot> {
 public:
  std::string_view Name() const override { return "CustomKCCSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, CustomKCC* customKCC,
                    Agent* agent, lattice::Transform2D* transform2D, PlayerLink* playerLink,
                    Bot* bot) override;
};

}  // namespace game
