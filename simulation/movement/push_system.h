// PushSystem: Pushing physics bodies; acts through the contact signal only.
//
// Only the character that raised the contact pushes: a character holding the push button somewhere
// else on the map does not shove a body another character touches, and keeps its own velocity.
#pragma once

#include "simulation/model/model.h"

namespace game {

class PushSystem : public lattice::SimSystem, public ISignalKCCCallbacks {
 public:
  std::string_view Name() const override { return "PushSystem"; }
  void Update(lattice::SimFrame& frame) override;
  void KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character, const lattice::Hit2D& hit,
                    bool isLinecast) override;
};

}  // namespace game
