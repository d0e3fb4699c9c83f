// The byte layout of a frame block: platform globals, the game's globals, the entity table, one pool
// per registered component kind, the stored player data and the frame heap. Computed once per session.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/ecs/asset.h"
#include "engine/ecs/component.h"
#include "engine/ecs/types.h"
#include "engine/fixed/rng.h"
#include "engine/fixed/vec.h"

namespace lattice {

inline constexpr int MAX_SYSTEMS = 1024;
inline constexpr size_t MAX_PLAYER_DATA_BYTES = 256;  // encoded RuntimePlayer per slot (names are short)

struct PhysicsSettings {
  FixedVec2 Gravity{Fixed{}, Fixed::FromRaw(-20 * 65536)};  // units/s^2
  int32_t VelocityIterations = 4;
  int32_t PositionIterations = 2;
};
static_assert(std::has_unique_object_representations_v<PhysicsSettings>);

// Platform part of the frame's globals.
struct PlatformGlobals {
  int32_t Number = 0;                                // tick number
  uint32_t PlayerLastConnectionState = 0;            // one bit per player slot
  Fixed DeltaTime;                                   // seconds per tick
  AssetRef Map;                                      // current map asset
  RngSession Rng;                                    // the match's random generator
  uint32_t Systems[MAX_SYSTEMS / 32] = {};           // enable bit per system-list position
  uint64_t NavMeshRegions = 0;                       // navigation regions (no navigation content)
  uint32_t PlayerDataLength[MAX_PLAYER_SLOTS] = {};  // bytes of the slot's stored RuntimePlayer, 0 = none
  uint32_t FrameMetaData = 0;                        // bookkeeping: entities created so far
  uint32_t BotFrameworkRecord = 0;                   // bookkeeping of the bot framework
  PhysicsSettings Physics;
};
static_assert(std::has_unique_object_representations_v<PlatformGlobals>);

struct EntityRecord {
  static constexpr uint32_t ALIVE = 1;
  static constexpr uint32_t CULLED = 2;
  static constexpr uint32_t MAP_ENTITY = 4;  // created by the map; destroyed when the map changes

  int32_t Version = 0;
  uint32_t Flags = 0;
  uint64_t Mask = 0;  // one bit per component kind
};

struct PoolHeader {
  uint32_t Count = 0;
  uint32_t Reserved = 0;
};
// Sorted by entity index: ascending iteration and binary-search lookup.
struct PoolEntry {
  int32_t Entity = 0;
  uint32_t Slot = 0;
};

struct PoolLayout {
  bool Present = false;
  uint32_t Capacity = 0;
  uint32_t RecordSize = 0;
  size_t HeaderOffset = 0;
  size_t EntriesOffset = 0;
  size_t OwnersOffset = 0;  // int32 per slot: owning entity index + 1, 0 = free
  size_t DataOffset = 0;
};

struct FrameLayoutSettings {
  int MaxEntities = 512;
  size_t HeapBytes = 16384;
  size_t UserGlobalsSize = 0;
  size_t UserGlobalsAlignment = 8;
};

class FrameLayout {
 public:
  FrameLayout() = default;
  FrameLayout(const ComponentRegistry& registry, const FrameLayoutSettings& settings);

  size_t TotalBytes = 0;
  size_t PlatformGlobalsOffset = 0;
  size_t UserGlobalsOffset = 0;
  size_t UserGlobalsSize = 0;
  size_t EntitiesOffset = 0;
  int MaxEntities = 0;
  size_t PlayerDataOffset = 0;
  size_t HeapOffset = 0;
  size_t HeapBytes = 0;
  std::array<PoolLayout, MAX_COMPONENT_TYPES> Pools{};
};

}  // namespace lattice
