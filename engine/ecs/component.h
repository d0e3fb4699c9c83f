// Component kinds: plain fixed-size records stored by value in the frame's pools.
//
// A component type declares its kind index, `static constexpr ComponentTypeIndex TYPE_INDEX = n;`, or
// gets one through a specialisation of ComponentIndexOf. Indices below FIRST_GAME_COMPONENT belong to
// the platform. Records must have no padding, so that the frame's bytes (and so its checksum) are fully
// determined by the values written.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/ecs/entity.h"
#include "engine/ecs/transform.h"

namespace lattice {

using ComponentTypeIndex = uint16_t;
inline constexpr int MAX_COMPONENT_TYPES = 64;

// Platform component indices.
inline constexpr ComponentTypeIndex TRANSFORM_2D_COMPONENT = 0;
inline constexpr ComponentTypeIndex COLLIDER_2D_COMPONENT = 1;
inline constexpr ComponentTypeIndex PHYSICS_BODY_2D_COMPONENT = 2;
inline constexpr ComponentTypeIndex FIRST_GAME_COMPONENT = 8;

template <typename T>
struct ComponentIndexOf {
  static constexpr ComponentTypeIndex VALUE = T::TYPE_INDEX;
};
template <>
struct ComponentIndexOf<Transform2D> {
  static constexpr ComponentTypeIndex VALUE = TRANSFORM_2D_COMPONENT;
};

template <typename T>
concept ComponentType = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> &&
    (std::is_empty_v<T> || std::has_unique_object_representations_v<T>)&&requires {
  ComponentIndexOf<T>::VALUE;
};

class SimFrame;

// Called when a component leaves an entity (removed, or its entity destroyed), before its bytes go.
using ComponentRemovedCallback = void (*)(SimFrame& frame, EntityHandle entity, void* component);

struct ComponentKindInfo {
  std::string Name;
  ComponentTypeIndex Index = 0;
  uint32_t Size = 0;  // bytes of one record (0 for a tag component without data)
  uint32_t Alignment = 1;
  uint32_t Capacity = 0;  // records the pool holds
  ComponentRemovedCallback OnRemoved = nullptr;
  bool SignalOnAdded = false;  // raise the component-added signal when it is added
  bool Registered = false;
};

class ComponentRegistry {
 public:
  ComponentRegistry();

  // Registers a kind; fails (returns the error) when its index is taken, out of range, or the capacity
  // is zero.
  template <ComponentType T>
  std::string Register(std::string name, uint32_t capacity, ComponentRemovedCallback onRemoved = nullptr,
                       bool signalOnAdded = false) {
    constexpr uint32_t size = std::is_empty_v<T> ? 0u : static_cast<uint32_t>(sizeof(T));
    return RegisterKind(ComponentIndexOf<T>::VALUE, std::move(name), size, static_cast<uint32_t>(alignof(T)),
                        capacity, onRemoved, signalOnAdded);
  }

  const ComponentKindInfo& Kind(ComponentTypeIndex index) const { return kinds[index]; }
  bool IsRegistered(ComponentTypeIndex index) const {
    return index < MAX_COMPONENT_TYPES && kinds[index].Registered;
  }
  // Registered kinds in registration order.
  const std::vector<ComponentTypeIndex>& Order() const { return order; }
  // Looks a kind up by its name, -1 when unknown.
  int IndexOfName(const std::string& name) const;

 private:
  std::string RegisterKind(ComponentTypeIndex index, std::string name, uint32_t size, uint32_t alignment,
                           uint32_t capacity, ComponentRemovedCallback onRemoved, bool signalOnAdded);

  std::vector<ComponentKindInfo> kinds;
  std::vector<ComponentTypeIndex> order;
};

}  // namespace lattice
