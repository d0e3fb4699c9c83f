// SpawnerSystem: creates and places a player's character when the player's data arrives.
#pragma once

#include "simulation/model/model.h"

namespace game {

class SpawnerSystem : public lattice::SystemSignalsOnly, public lattice::ISignalOnPlayerDataSet {
 public:
  std::string_view Name() const override { return "SpawnerSystem"; }

  // Spawns the slot's character from its RuntimePlayer's prototype. A slot whose human already has a
  // character keeps it: data delivered again only replaces the stored record (name, skin).
  void OnPlayerDataSet(lattice::SimFrame& frame, lattice::PlayerSlot player) override;

  // Registers a created character (human or bot): owner, spawn number, start position, the
  // EventPlayerDataSet event.
  static void SpawnPlayer(lattice::SimFrame& frame, lattice::PlayerSlot player, lattice::EntityHandle entity);

  // The character of a human slot (a character of the slot whose bot logic is off), or null.
  static lattice::EntityHandle HumanCharacterOf(lattice::SimFrame& frame, lattice::PlayerSlot player);
};

}  // namespace game
