// The game's side of the simulation platform: its components, globals, system list, commands and
// input for a session.
#pragma once

#include "engine/ecs/simulation.h"

namespace game {

// Pool capacities of the frame.
inline constexpr uint32_t CHARACTER_CAPACITY = 24;  // 20 slots, with room for a character being replaced
inline constexpr uint32_t PLATFORM_CAPACITY = 128;  // moving, dropping and one-way platforms, hazards (each)
inline constexpr uint32_t RARE_MAP_CAPACITY = 64;   // spinning platforms and bot wait zones (each)
inline constexpr int MAX_ENTITIES = 384;            // characters plus up to ~360 map entities
inline constexpr uint32_t COLLIDER_CAPACITY = 160;  // characters' and solid map entities' colliders
inline constexpr uint32_t BODY_CAPACITY = 32;       // pushable objects

class PlatformerGame : public lattice::SimulationGame {
 public:
  void RegisterComponents(lattice::ComponentRegistry& registry) const override;
  lattice::FrameLayoutSettings LayoutSettings() const override;
  void CreateSystems(lattice::SystemSchedule& schedule) const override;
  void CreateCommands(lattice::CommandRegistry& registry) const override;
  void ApplyInput(lattice::SimFrame& frame, lattice::PlayerSlot slot,
                  std::span<const uint8_t> wireInput) const override;
  std::unique_ptr<lattice::RuntimeConfigBase> CreateRuntimeConfig() const override;
  std::unique_ptr<lattice::RuntimePlayerBase> CreateRuntimePlayer() const override;
};

}  // namespace game
