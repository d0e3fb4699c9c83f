// The bot blackboard: integer values by key, kept in a frame-heap list of the entity's
// AIBlackboardComponent so that they roll back with the frame. Keys are 32-bit hashes of names.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/ecs/entity.h"
#include "engine/hfsm/agent_components.h"

namespace lattice {

class SimFrame;

struct Blackboard {
  static constexpr uint16_t FIRST_CAPACITY = 4;
  static constexpr uint16_t MAX_ENTRIES = 256;

  // FNV-1a 32 of the name.
  static constexpr uint32_t KeyOf(std::string_view name) {
    uint32_t hash = 2166136261u;
    for (char c : name) {
      hash ^= static_cast<uint8_t>(c);
      hash *= 16777619u;
    }
    return hash;
  }

  // Sets a value, growing the list as needed. False when the list or the frame heap is full.
  static bool Set(SimFrame& frame, AIBlackboardComponent& board, uint32_t key, int64_t value);
  static std::optional<int64_t> Get(SimFrame& frame, const AIBlackboardComponent& board, uint32_t key);
  static bool Erase(SimFrame& frame, AIBlackboardComponent& board, uint32_t key);
  // Frees the list; the component's removal callback (register it with the component kind).
  static void Release(SimFrame& frame, EntityHandle entity, void* component);
};

}  // namespace lattice
