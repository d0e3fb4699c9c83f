// TimeoutFinishSystem: ends a map whose time-out ran out, deciding everybody still undecided, so that a
// map nobody (or too few) can finish still ends. The start sequence arms Globals.MatchTimeoutCounter when
// a map's countdown ends; deciding the map disarms it.
#pragma once

#include "simulation/model/model.h"

namespace game {

class TimeoutFinishSystem : public lattice::SimSystem {
 public:
  std::string_view Name() const override { return "TimeoutFinishSystem"; }
  void Update(lattice::SimFrame& frame) override;
};

}  // namespace game
