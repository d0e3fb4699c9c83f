// Platform assets: entity prototypes, maps and the simulation settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ecs/asset.h"
#include "engine/ecs/component.h"
#include "engine/ecs/frame_layout.h"

namespace lattice {

// One component of a prototype: its kind and the bytes of its record.
struct ComponentData {
  ComponentTypeIndex Type = 0;
  std::vector<uint8_t> Bytes;

  template <ComponentType T>
  static ComponentData Of(const T& value) {
    ComponentData data;
    data.Type = ComponentIndexOf<T>::VALUE;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    if constexpr (!std::is_empty_v<T>) data.Bytes.assign(bytes, bytes + sizeof(T));
    return data;
  }
};

// The components an entity is created with.
class EntityPrototype : public AssetOf<EntityPrototype, 1> {
 public:
  std::vector<ComponentData> Components;
};

// A map: its scene, the layout record the game reads (its user asset), the static colliders, and the
// entities created when the map is entered.
class MapAsset : public AssetOf<MapAsset, 2> {
 public:
  std::string SceneName;
  AssetRef UserAsset;        // the game's layout record of the map
  AssetRef StaticColliders;  // the physics asset of the map's static colliders (null for none)
  std::vector<std::vector<ComponentData>> Entities;
};

// Tick rate and physics settings of a session.
class SimulationConfigAsset : public AssetOf<SimulationConfigAsset, 3> {
 public:
  int32_t TickRate = 60;  // ticks per second
  PhysicsSettings Physics;
};

}  // namespace lattice
