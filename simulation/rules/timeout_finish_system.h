// TimeoutFinishSystem: ends a map whose time-out ran out, deciding everybody still undecided. The
// time-out is armed by nothing (Globals.MatchTimeoutCounter stays 0), so it never fires in a match.
#pragma once

#include "simulation/model/model.h"

namespace game {

class TimeoutFinishSystem : public lattice::SimSystem {
 public:
  std::string_view Name() const override { return "TimeoutFinishSystem"; }
  void Update(lattice::SimFrame& frame) override;
};

}  // namespace game
