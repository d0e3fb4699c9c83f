// GameStartSystem: the start sequence of every map: the wait for the expected humans, the bots, the
// start delay with its countdown events, and finally input.
#pragma once

#include "simulation/model/model.h"

namespace game {

class GameStartSystem : public lattice::SimSystem {
 public:
  static constexpr int32_t NO_COUNTER_EVENT = 2147483647;

  std::string_view Name() const override { return "GameStartSystem"; }
  void OnInit(lattice::SimFrame& frame) override;
  void Update(lattice::SimFrame& frame) override;

  // Resets the per-map start state (input off, delay restarted, countdown re-armed, nobody finished).
  static void GameRestart(lattice::SimFrame& frame);
  // Starts the current map's time-out (RuntimeConfig.MatchTimeout seconds) as its countdown ends.
  static void ArmMapTimeout(lattice::SimFrame& frame);
  // The start delay of the current map: map showing and countdown time, plus the qualified-showing
  // time on every map after the first.
  static Fixed GetCounter(lattice::SimFrame& frame);
};

}  // namespace game
