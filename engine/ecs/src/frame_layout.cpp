/*
 * Computes where each part of the frame block lies by advancing one running offset through
 * globals, entity records, component pools, player data and heap. Equal registrations in equal
 * order with equal settings give equal offsets, which copying frames as plain bytes relies on.
 */
#include "engine/ecs/frame_layout.h"

namespace lattice {
namespace {
constexpr size_t BLOCK_ALIGNMENT = 16;
// For example, 20 with alignment 16 gives 35 / 16 * 16 = 32, and 32 stays 32.
size_t AlignUp(size_t value, size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}
}  // namespace

FrameLayout::FrameLayout(const ComponentRegistry& registry, const FrameLayoutSettings& settings) {
  size_t at = 0;
  PlatformGlobalsOffset = at;
  at = AlignUp(at + sizeof(PlatformGlobals), BLOCK_ALIGNMENT);
  UserGlobalsOffset = at;
  UserGlobalsSize = settings.UserGlobalsSize;
  at = AlignUp(at + settings.UserGlobalsSize, BLOCK_ALIGNMENT);
  EntitiesOffset = at;
  MaxEntities = settings.MaxEntities;
  at = AlignUp(at + sizeof(EntityRecord) * static_cast<size_t>(settings.MaxEntities), BLOCK_ALIGNMENT);
  for (ComponentTypeIndex index : registry.Order()) {
    const ComponentKindInfo& kind = registry.Kind(index);
    PoolLayout& pool = Pools[index];
    pool.Present = true;
    pool.Capacity = kind.Capacity;
    // An empty component still takes one byte per slot, so GetRaw has a distinct address to return
    // for each owner.
    pool.RecordSize = kind.Size == 0 ? 1 : kind.Size;
    pool.HeaderOffset = at;
    at += sizeof(PoolHeader);
    pool.EntriesOffset = at;
    at += sizeof(PoolEntry) * kind.Capacity;
    pool.OwnersOffset = at;
    at = AlignUp(at + sizeof(int32_t) * kind.Capacity, BLOCK_ALIGNMENT);
    pool.DataOffset = at;
    at = AlignUp(at + size_t{pool.RecordSize} * kind.Capacity, BLOCK_ALIGNMENT);
  }
  PlayerDataOffset = at;
  at = AlignUp(at + MAX_PLAYER_DATA_BYTES * MAX_PLAYER_SLOTS, BLOCK_ALIGNMENT);
  HeapOffset = at;
  HeapBytes = AlignUp(settings.HeapBytes, BLOCK_ALIGNMENT);
  at += HeapBytes;
  TotalBytes = AlignUp(at, 64);
}

}  // namespace lattice
