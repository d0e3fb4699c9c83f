// PushSystem: Pushing physics bodies; acts through the contact signal only.
#pragma once

#include "simulation/model/model.h"

namespace game {

class PushSystem : public lattice::SimSystem,
                   public ISignalKCCCallbacks {
 public:
  std::string_view Name() const override { return "PushSystem"; }
  void Update(lattice::SimFrame& frame) override;
  void KCCCallbacks(lattice::SimFrame& frame, lattice::EntityHandle character, const lattice::Hit2D& hit,
                    bool isLinecast) override;
};

}  // namespace game
