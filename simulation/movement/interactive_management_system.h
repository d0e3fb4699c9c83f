// InteractiveManagementSystem: Executes the movement switches: controller change, teleport, system toggles.
#pragma once

#include "simulation/model/model.h"

namespace game {

class InteractiveManagementSystem : public lattice::SystemFilter<PlayerLink, CustomKCC> {
 public:
  std::string_view Name() const override { return "InteractiveManagementSystem"; }
  // Executes the command of the character's slot for this tick, also while the map is not running.
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, PlayerLink* playerLink,
                    CustomKCC* customKCC) override;

  // Switches the modifier system an EnableSystemCommand names (SystemSignal 1..7); any other command,
  // or another SystemSignal, changes nothing.
  static void InterpretCommand(lattice::SimFrame& frame, const lattice::SimCommand& command);

  // Enables or disables system S (its steps from the next tick on, its signals at once) and reports the
  // switch to the client, also when S already was in that state.
  template <typename S>
  static void ToggleSystem(lattice::SimFrame& frame, SystemIndex index, bool isEnable) {
    if (isEnable) {
      frame.SystemEnable<S>();
    } else {
      frame.SystemDisable<S>();
    }
    frame.RaiseEvent(EventOnSystemToggle{index, isEnable});
  }
};

}  // namespace game
