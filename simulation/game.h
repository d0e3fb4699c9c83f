// The game's side of the simulation platform: its components, globals, system list, commands and
// input for a session.
#pragma once

#include "engine/ecs/simulation.h"

namespace game {

// Pool capacities of the frame.
inline constexpr uint32_t CHARACTER_CAPACITY = 24;    // 20 slots, with room for a character being replaced
inline constexpr uint32_t MAP_ENTITY_CAPACITY = 320;  // platforms, hazards and other map entities
inline constexpr int MAX_ENTITIES = 384;

class PlatformerGame : public lattice::SimulationGame {
 public:
  void RegisterComponents(lattice::ComponentRegistry& registry) const override;
  lattice::FrameLayoutSettings LayoutSettings() const override;
  void CreateSystems(lattice::SystemSchedule& schedule) const override;
  void CreateCommands(lattice::CommandRegistry& registry) const override;
  void ApplyInput(lattice::SimFrame& frame, lattice::PlayerSlot slot, std::span<const uint8_t> wireInput) const override;
  std::unique_ptr<lattice::RuntimeConfigBase> CreateRuntimeConfig() const override;
  std::unique_ptr<lattice::RuntimePlayerBase> CreateRuntimePlayer() const override;
};

}  // namespace game
