// TimeoutFinishSystem: Ends a map whose time ran out.
#pragma once

#include "simulation/model/model.h"

namespace game {

class TimeoutFinishSystem : public lattice::SimSystem {
 public:
  std::string_view Name() const override { return "TimeoutFinishSystem"; }
  void Update(lattice::SimFrame& frame) override;
};

}  // namespace game
