// SimFrame: the systems' view of one frame block. The block (FrameBuffer) is plain bytes, so saving a
// frame is a memcpy and its checksum a hash of its bytes; the view adds what a tick reads besides the
// frame: the asset database, the decoded RuntimeConfig, this tick's input, commands and player data,
// the signal schedule and the event buffer.
//
// Sections: entities and components; filters; systems; signals and events; players; map and assets.
#pragma once

#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>

#include "engine/ecs/asset_database.h"
#include "engine/ecs/command.h"
#include "engine/ecs/component.h"
#include "engine/ecs/events.h"
#include "engine/ecs/frame_heap.h"
#include "engine/ecs/frame_layout.h"
#include "engine/ecs/map_asset.h"
#include "engine/ecs/runtime_records.h"
#include "engine/ecs/signals.h"
#include "engine/ecs/system.h"

namespace lattice {

// A broken precondition of the data: stops the tick with this message.
class SimulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The frame block: one aligned, contiguous, trivially copyable run of bytes.
class FrameBuffer {
 public:
  FrameBuffer() = default;
  explicit FrameBuffer(size_t bytes);
  FrameBuffer(const FrameBuffer& other);
  FrameBuffer& operator=(const FrameBuffer& other);
  FrameBuffer(FrameBuffer&&) noexcept = default;
  FrameBuffer& operator=(FrameBuffer&&) noexcept = default;

  std::byte* Data() { return data.get(); }
  const std::byte* Data() const { return data.get(); }
  size_t Size() const { return size; }
  std::span<const std::byte> Bytes() const { return {data.get(), size}; }
  // Copies the bytes of a frame of the same layout (no allocation).
  void CopyFrom(const FrameBuffer& other);
  void CopyFrom(std::span<const std::byte> bytes);
  uint64_t Checksum() const;
  int32_t Number() const;

 private:
  struct Free {
    void operator()(std::byte* p) const;
  };
  std::unique_ptr<std::byte[], Free> data;
  size_t size = 0;
};

// 64-bit hash of frame bytes (word-wise, four lanes).
uint64_t FrameChecksum(std::span<const std::byte> bytes);

// This tick's per-slot input as the platform delivers it.
struct SlotTickInput {
  std::span<const uint8_t> Input;       // the game's wire form of the slot's input
  const SimCommand* Command = nullptr;  // at most one command per slot and tick
  std::span<const uint8_t> PlayerData;  // RuntimePlayer bytes delivered on this tick, empty for none
  bool Connected = false;
};
struct TickInput {
  SlotTickInput Slots[MAX_PLAYER_SLOTS];
};

class Simulation;

// Prediction culling: on predicted ticks, entities farther than Radius from Center are skipped by filters.
struct CullingArea {
  bool Enabled = false;
  FixedVec2 Center;
  Fixed Radius;
};

struct TickScope {
  const TickInput* Input = nullptr;
  EventBuffer* Events = nullptr;
  bool Verified = true;
  CullingArea Culling;
};

class SimFrame {
 public:
  SimFrame(std::byte* block, const Simulation& simulation, TickScope& scope);

  // --- Tick ---
  int32_t Number() const { return Platform().Number; }
  Fixed DeltaTime() const { return Platform().DeltaTime; }
  bool IsVerified() const { return scope->Verified; }
  bool IsPredicted() const { return !scope->Verified; }
  PlatformGlobals& Platform() {
    return *reinterpret_cast<PlatformGlobals*>(base + layout->PlatformGlobalsOffset);
  }
  const PlatformGlobals& Platform() const {
    return *reinterpret_cast<const PlatformGlobals*>(base + layout->PlatformGlobalsOffset);
  }
  template <typename G>
  G& Globals() {
    static_assert(std::is_trivially_copyable_v<G>);
    if (sizeof(G) != layout->UserGlobalsSize) Fail("globals type does not match the registered globals size");
    return *reinterpret_cast<G*>(base + layout->UserGlobalsOffset);
  }
  RngSession& Rng() { return Platform().Rng; }
  FrameHeap Heap() { return FrameHeap(base + layout->HeapOffset, layout->HeapBytes); }
  std::span<std::byte> Bytes() { return {base, layout->TotalBytes}; }
  const Simulation& Sim() const { return *simulation; }
  const TickScope& Scope() const { return *scope; }

  // --- Entities and components ---
  EntityHandle Create();
  // Creates an entity with a prototype's components (component-added signals raised after all are set).
  EntityHandle Create(const std::vector<ComponentData>& components);
  void Destroy(EntityHandle entity);
  bool Exists(EntityHandle entity) const;
  int EntityCount() const;
  int MaxEntities() const { return layout->MaxEntities; }
  // The live entity at an index, or null.
  EntityHandle EntityAt(int index) const;
  bool IsCulled(EntityHandle entity) const;
  void SetCulled(EntityHandle entity, bool culled);
  void ClearCulled();  // no entity culled
  bool IsMapEntity(EntityHandle entity) const;
  void SetMapEntity(EntityHandle entity, bool mapEntity);

  // Adds the component, or overwrites it when the entity has one already.
  template <ComponentType T>
  T& Add(EntityHandle entity, const T& value = T{}) {
    const void* bytes = std::is_empty_v<T> ? nullptr : static_cast<const void*>(&value);
    return *static_cast<T*>(
        AddRaw(entity, ComponentIndexOf<T>::VALUE, bytes, std::is_empty_v<T> ? 0 : sizeof(T)));
  }
  template <ComponentType T>
  T* TryGet(EntityHandle entity) {
    return static_cast<T*>(GetRaw(entity, ComponentIndexOf<T>::VALUE));
  }
  template <ComponentType T>
  const T* TryGet(EntityHandle entity) const {
    return static_cast<const T*>(const_cast<SimFrame*>(this)->GetRaw(entity, ComponentIndexOf<T>::VALUE));
  }
  // The component; stops the tick when the entity lacks it.
  template <ComponentType T>
  T& Get(EntityHandle entity) {
    T* component = TryGet<T>(entity);
    if (component == nullptr) MissingComponent(entity, ComponentIndexOf<T>::VALUE);
    return *component;
  }
  template <ComponentType T>
  bool Has(EntityHandle entity) const {
    return HasRaw(entity, ComponentIndexOf<T>::VALUE);
  }
  template <ComponentType T>
  bool Remove(EntityHandle entity) {
    return RemoveRaw(entity, ComponentIndexOf<T>::VALUE);
  }
  template <ComponentType T>
  int Count() const {
    return CountRaw(ComponentIndexOf<T>::VALUE);
  }

  void* AddRaw(EntityHandle entity, ComponentTypeIndex type, const void* bytes, size_t size);
  // Inline: every component read of a tick comes through here.
  void* GetRaw(EntityHandle entity, ComponentTypeIndex type) {
    const EntityRecord* record = RecordOf(entity);
    if (record == nullptr || type >= MAX_COMPONENT_TYPES || ((record->Mask >> type) & 1) == 0) return nullptr;
    const PoolLayout& pool = layout->Pools[type];
    // The entity has the component, so its entry is in the sorted list: the last one not above it.
    const PoolEntry* entries = reinterpret_cast<const PoolEntry*>(base + pool.EntriesOffset);
    uint32_t count = reinterpret_cast<const PoolHeader*>(base + pool.HeaderOffset)->Count;
    const PoolEntry* first = entries;
    while (count > 1) {
      const uint32_t half = count / 2;
      if (first[half].Entity <= entity.Index) first += half;
      count -= half;
    }
    return base + pool.DataOffset + size_t{first->Slot} * pool.RecordSize;
  }
  bool HasRaw(EntityHandle entity, ComponentTypeIndex type) const;
  bool RemoveRaw(EntityHandle entity, ComponentTypeIndex type);
  int CountRaw(ComponentTypeIndex type) const;

  // --- Filters ---
  // Walks the entities that carry every component of Ts in ascending entity index. Safe against adding
  // and removing components and entities while walking: each step seeks past the last entity visited.
  template <ComponentType... Ts>
  class Filter {
   public:
    Filter(SimFrame& owner, bool honourCulling) : frame(&owner), culling(honourCulling) {
      driver = owner.SmallestPool({ComponentIndexOf<Ts>::VALUE...});
      for (ComponentTypeIndex index : {ComponentIndexOf<Ts>::VALUE...})
        mask |= uint64_t{1} << index;
    }
    bool Next(EntityHandle& entity, Ts*&... components) {
      int index;
      while ((index = frame->NextInPool(driver, last, cursor)) >= 0) {
        last = index;
        if (!frame->Matches(index, mask, culling)) continue;
        entity = frame->EntityAt(index);
        ((components = static_cast<Ts*>(frame->GetRaw(entity, ComponentIndexOf<Ts>::VALUE))), ...);
        return true;
      }
      return false;
    }

   private:
    SimFrame* frame;
    bool culling;
    ComponentTypeIndex driver = 0;
    uint64_t mask = 0;
    int last = -1;
    uint32_t cursor = 0;  // position of `last` in the driving pool, re-sought when the pool changed
  };
  template <ComponentType... Ts>
  Filter<Ts...> MakeFilter(bool honourCulling = true) {
    return Filter<Ts...>(*this, honourCulling);
  }

  // --- Systems ---
  bool IsSystemEnabled(int index) const;
  void SetSystemEnabled(int index, bool enabled);
  template <typename S>
  void SystemEnable() {
    SetSystemEnabled(SystemIndexOf<S>(), true);
  }
  template <typename S>
  void SystemDisable() {
    SetSystemEnabled(SystemIndexOf<S>(), false);
  }
  template <typename S>
  bool SystemIsEnabled() const {
    return IsSystemEnabled(SystemIndexOf<S>());
  }
  // Position of the system of exactly type S, -1 when the list has none.
  template <typename S>
  int SystemIndexOf() const {
    return SystemIndexOfType(typeid(S));
  }

  // --- Signals and events ---
  // Calls every enabled implementer of the signal's interface in system-list order.
  template <typename I, typename... Params, typename... Args>
  void Signal(void (I::*method)(SimFrame&, Params...), Args&&... args) {
    for (const SignalImplementer& implementer : Implementers(I::SIGNAL_ID)) {
      if (!IsSystemEnabled(implementer.SystemIndex)) continue;
      (static_cast<I*>(implementer.Target)->*method)(*this, args...);
    }
  }
  // Raises an event; a synced event on a predicted tick is dropped. Returns the stored record or null.
  template <SimEventType T>
  const T* RaiseEvent(const T& event) {
    if (T::SYNCED && !scope->Verified) return nullptr;
    if (scope->Events == nullptr) return nullptr;
    const void* stored = scope->Events->Append(T::EVENT_ID, std::is_empty_v<T> ? nullptr : &event,
                                               std::is_empty_v<T> ? 0 : sizeof(T));
    return static_cast<const T*>(stored);
  }

  // --- Players ---
  int PlayerCount() const;
  const SimCommand* GetPlayerCommand(PlayerSlot slot) const;
  template <typename C>
  const C* GetPlayerCommand(PlayerSlot slot) const {
    return dynamic_cast<const C*>(GetPlayerCommand(slot));
  }
  // The latest RuntimePlayer delivered for the slot, or null.
  const RuntimePlayerBase* GetPlayerData(PlayerSlot slot) const;
  template <typename P>
  const P* GetPlayerData(PlayerSlot slot) const {
    return static_cast<const P*>(GetPlayerData(slot));
  }
  std::span<const uint8_t> GetPlayerDataBytes(PlayerSlot slot) const;
  bool IsPlayerConnected(PlayerSlot slot) const;

  // --- Map, assets and configuration ---
  AssetRef Map() const { return Platform().Map; }
  // Replaces the current map; a different map raises OnMapChanged with the previous one.
  void SetMap(AssetRef map);
  const AssetDatabase& Assets() const;
  template <typename A>
  const A* FindAsset(AssetRef ref) const {
    return Assets().Find<A>(ref);
  }
  template <typename A>
  const A* FindAsset(AssetId id) const {
    return Assets().Find<A>(id);
  }
  const RuntimeConfigBase& RuntimeConfigRecord() const;
  template <typename C>
  const C& RuntimeConfig() const {
    return static_cast<const C&>(RuntimeConfigRecord());
  }

  [[noreturn]] static void Fail(const std::string& message);

 private:
  friend class Simulation;
  std::span<const SignalImplementer> Implementers(int signalId) const;
  EntityRecord* Records() { return reinterpret_cast<EntityRecord*>(base + layout->EntitiesOffset); }
  const EntityRecord* Records() const {
    return reinterpret_cast<const EntityRecord*>(base + layout->EntitiesOffset);
  }
  // The live record of a handle, null for a stale or null handle.
  const EntityRecord* RecordOf(EntityHandle entity) const {
    if (entity.Version == 0 || entity.Index < 0 || entity.Index >= layout->MaxEntities) return nullptr;
    const EntityRecord& record = Records()[entity.Index];
    if ((record.Flags & EntityRecord::ALIVE) == 0 || record.Version != entity.Version) return nullptr;
    return &record;
  }
  const PoolLayout& Pool(ComponentTypeIndex type) const;
  ComponentTypeIndex SmallestPool(std::initializer_list<ComponentTypeIndex> types) const;
  int NextInPool(ComponentTypeIndex type, int afterEntity, uint32_t& cursor) const;
  bool Matches(int entityIndex, uint64_t mask, bool honourCulling) const;
  [[noreturn]] void MissingComponent(EntityHandle entity, ComponentTypeIndex type) const;
  void RaiseComponentAdded(EntityHandle entity, ComponentTypeIndex type);
  void* AddComponent(EntityHandle entity, ComponentTypeIndex type, const void* bytes, size_t size,
                     bool raiseSignal);
  int SystemIndexOfType(const std::type_info& type) const;

  std::byte* base;
  const Simulation* simulation;
  const FrameLayout* layout;
  TickScope* scope;
};

template <ComponentType... Ts>
void SystemFilter<Ts...>::Update(SimFrame& frame) {
  auto filter = frame.MakeFilter<Ts...>();
  EntityHandle entity;
  std::tuple<Ts*...> components;
  while (std::apply([&](auto&... c) { return filter.Next(entity, c...); }, components)) {
    std::apply([&](auto*... c) { UpdateEntity(frame, entity, c...); }, components);
  }
}

}  // namespace lattice
