/*
 * Implements the simulation state as one flat memory block, plus the operations that systems
 * perform on it. FrameBuffer owns a block and can copy or hash it as raw bytes; SimFrame is a view
 * that finds the entity table, component pools and player data in it through the session's layout.
 * An entity's mask and the pool entries describe the same facts, so both change together on each
 * add and remove. Broken preconditions mostly surface as a SimulationError, while lookups that may
 * miss return null, false or -1.
 */
#include "engine/ecs/sim_frame.h"

#include <algorithm>
#include <cstdlib>
#include <typeindex>

#include "engine/ecs/simulation.h"

namespace lattice {

// --- FrameBuffer ---

void FrameBuffer::Free::operator()(std::byte* p) const {
  std::free(p);
}

FrameBuffer::FrameBuffer(size_t bytes) : size(bytes) {
  constexpr size_t ALIGNMENT = 64;
  // std::aligned_alloc expects a size that is a multiple of the alignment: 100 bytes become 163 /
  // 64 * 64 = 128. A request for 0 bytes still gets one 64-byte unit, so the pointer is not null.
  const size_t rounded = (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
  data.reset(static_cast<std::byte*>(std::aligned_alloc(ALIGNMENT, rounded == 0 ? ALIGNMENT : rounded)));
  if (!data) throw std::bad_alloc();
  std::memset(data.get(), 0, rounded == 0 ? ALIGNMENT : rounded);
}

FrameBuffer::FrameBuffer(const FrameBuffer& other) : FrameBuffer(other.size) {
  CopyFrom(other);
}

FrameBuffer& FrameBuffer::operator=(const FrameBuffer& other) {
  if (this == &other) return *this;
  // A buffer of another size is first replaced by a fresh one, since CopyFrom throws when the
  // sizes differ.
  if (size != other.size) *this = FrameBuffer(other.size);
  CopyFrom(other);
  return *this;
}

void FrameBuffer::CopyFrom(const FrameBuffer& other) {
  CopyFrom(other.Bytes());
}

void FrameBuffer::CopyFrom(std::span<const std::byte> bytes) {
  if (bytes.size() != size)
    throw std::invalid_argument("frame sizes differ: frames of one session share a layout");
  std::memcpy(data.get(), bytes.data(), size);
}

uint64_t FrameBuffer::Checksum() const {
  return FrameChecksum(Bytes());
}

int32_t FrameBuffer::Number() const {
  // Relies on PlatformGlobals sitting at offset 0 of the block.
  return data ? reinterpret_cast<const PlatformGlobals*>(data.get())->Number : 0;  // 0 before the first frame
}

// Hashes 32 bytes at a time in four lanes, then the remaining whole words, then single bytes. For
// 45 bytes there are 5 words: 4 go through the lanes, 1 through the word loop and the last 5 bytes
// through the byte loop. Words are read in the host's byte order, so the result depends on it.
// Below 32 bytes the lanes contribute just their starting values.
uint64_t FrameChecksum(std::span<const std::byte> bytes) {
  constexpr uint64_t PRIME1 = 0x9E3779B185EBCA87ULL;
  constexpr uint64_t PRIME2 = 0xC2B2AE3D27D4EB4FULL;
  auto mixWord = [](uint64_t lane, uint64_t word) {
    lane += word * PRIME2;
    lane = (lane << 31) | (lane >> 33);
    return lane * PRIME1;
  };
  uint64_t lanes[4] = {PRIME1 + PRIME2, PRIME2, 0, 0 - PRIME1};
  const size_t words = bytes.size() / 8;
  const std::byte* p = bytes.data();
  size_t i = 0;
  for (; i + 4 <= words; i += 4) {
    for (size_t lane = 0; lane < 4; ++lane) {
      uint64_t word;
      std::memcpy(&word, p + (i + lane) * 8, 8);
      lanes[lane] = mixWord(lanes[lane], word);
    }
  }
  uint64_t hash = ((lanes[0] << 1) | (lanes[0] >> 63)) + ((lanes[1] << 7) | (lanes[1] >> 57)) +
                  ((lanes[2] << 12) | (lanes[2] >> 52)) + ((lanes[3] << 18) | (lanes[3] >> 46));
  for (; i < words; ++i) {
    uint64_t word;
    std::memcpy(&word, p + i * 8, 8);
    hash = mixWord(hash, word);
  }
  for (size_t b = words * 8; b < bytes.size(); ++b)
    hash = (hash ^ std::to_integer<uint64_t>(p[b])) * PRIME1;
  // Folding in the length makes it part of the result, and the shifts then spread high bits into
  // low ones.
  hash ^= bytes.size();
  hash ^= hash >> 33;
  hash *= PRIME2;
  hash ^= hash >> 29;
  return hash;
}

// --- SimFrame ---

SimFrame::SimFrame(std::byte* block, const Simulation& sim, TickScope& tickScope)
    : base(block), simulation(&sim), layout(&sim.Layout()), scope(&tickScope) {}

// Does not return, which is why Create() and MissingComponent can end with this call.
void SimFrame::Fail(const std::string& message) {
  throw SimulationError(message);
}

namespace {
std::string Describe(EntityHandle entity) {
  return "entity (" + std::to_string(entity.Index) + ", " + std::to_string(entity.Version) + ")";
}
}  // namespace

// Takes the lowest free index, so the choice depends on the frame's content alone. Raising the
// version gives a reused index a handle that differs from its previous one. In a zeroed table the
// first version is 1, and after INT32_MAX it restarts at 1, so 0 is never handed out here.
EntityHandle SimFrame::Create() {
  EntityRecord* records = Records();
  for (int index = 0; index < layout->MaxEntities; ++index) {
    EntityRecord& record = records[index];
    if ((record.Flags & EntityRecord::ALIVE) != 0) continue;
    record.Version = record.Version == INT32_MAX ? 1 : record.Version + 1;
    // Assigning instead of OR-ing drops any culled or map flag left from the index's earlier use.
    record.Flags = EntityRecord::ALIVE;
    record.Mask = 0;
    ++Platform().FrameMetaData;
    return {index, record.Version};
  }
  Fail("the entity table is full (" + std::to_string(layout->MaxEntities) + " entities)");
}

// Builds an entity from a prototype in two passes: every component is added first, then the added
// signals are raised in list order. A handler for the first component can therefore already read
// the last one. Empty bytes mean a zeroed record.
EntityHandle SimFrame::Create(const std::vector<ComponentData>& components) {
  const EntityHandle entity = Create();
  for (const ComponentData& data : components) {
    const ComponentTypeIndex type = data.Type;
    if (!simulation->Components().IsRegistered(type)) {
      Fail("prototype component kind " + std::to_string(type) + " is not registered");
    }
    const uint32_t size = simulation->Components().Kind(type).Size;
    if (!data.Bytes.empty() && data.Bytes.size() != size) {
      Fail("prototype component '" + simulation->Components().Kind(type).Name + "' has " +
           std::to_string(data.Bytes.size()) + " bytes, the record has " + std::to_string(size));
    }
    // Added without signals; they are raised once every component is in place.
    AddComponent(entity, type, data.Bytes.empty() ? nullptr : data.Bytes.data(), data.Bytes.size(), false);
  }
  for (const ComponentData& data : components) {
    if (simulation->Components().Kind(data.Type).SignalOnAdded) RaiseComponentAdded(entity, data.Type);
  }
  return entity;
}

void SimFrame::Destroy(EntityHandle entity) {
  if (RecordOf(entity) == nullptr) return;
  for (ComponentTypeIndex type = 0; type < MAX_COMPONENT_TYPES; ++type) {
    // The mask is read afresh for each type because a removal callback may itself add or remove
    // components. The entity stays alive until the loop ends, so RemoveRaw can still resolve its
    // handle.
    if ((Records()[entity.Index].Mask >> type) & 1) RemoveRaw(entity, type);
  }
  EntityRecord& record = Records()[entity.Index];
  record.Flags = 0;
  record.Mask = 0;
}

bool SimFrame::Exists(EntityHandle entity) const {
  return RecordOf(entity) != nullptr;
}

int SimFrame::EntityCount() const {
  int count = 0;
  for (int index = 0; index < layout->MaxEntities; ++index)
    count += (Records()[index].Flags & EntityRecord::ALIVE) ? 1 : 0;
  return count;
}

// Returns a null handle for a free index or one out of range, so callers can walk 0 to MaxEntities
// - 1 and skip nulls.
EntityHandle SimFrame::EntityAt(int index) const {
  if (index < 0 || index >= layout->MaxEntities) return {};
  const EntityRecord& record = Records()[index];
  return (record.Flags & EntityRecord::ALIVE) ? EntityHandle{index, record.Version} : EntityHandle{};
}

bool SimFrame::IsCulled(EntityHandle entity) const {
  const EntityRecord* record = RecordOf(entity);
  return record != nullptr && (record->Flags & EntityRecord::CULLED) != 0;
}

void SimFrame::SetCulled(EntityHandle entity, bool culled) {
  if (RecordOf(entity) == nullptr) return;
  EntityRecord& record = Records()[entity.Index];
  record.Flags = culled ? (record.Flags | EntityRecord::CULLED) : (record.Flags & ~EntityRecord::CULLED);
}

void SimFrame::ClearCulled() {
  EntityRecord* records = Records();
  for (int index = 0; index < layout->MaxEntities; ++index)
    records[index].Flags &= ~EntityRecord::CULLED;
}

bool SimFrame::IsMapEntity(EntityHandle entity) const {
  const EntityRecord* record = RecordOf(entity);
  return record != nullptr && (record->Flags & EntityRecord::MAP_ENTITY) != 0;
}

void SimFrame::SetMapEntity(EntityHandle entity, bool mapEntity) {
  if (RecordOf(entity) == nullptr) return;
  EntityRecord& record = Records()[entity.Index];
  record.Flags =
      mapEntity ? (record.Flags | EntityRecord::MAP_ENTITY) : (record.Flags & ~EntityRecord::MAP_ENTITY);
}

const PoolLayout& SimFrame::Pool(ComponentTypeIndex type) const {
  if (type >= MAX_COMPONENT_TYPES || !layout->Pools[type].Present) {
    Fail("component kind " + std::to_string(type) + " is not registered with the session");
  }
  return layout->Pools[type];
}

namespace {
// Typed pointers into one component pool of the frame block. Entries are sorted by entity index
// and name the slot that holds the record, so an insertion or removal shifts small entries while
// records stay where they are. Owners has one value per slot: 0 for free, otherwise the entity
// index plus 1.
struct PoolView {
  PoolHeader* Header;
  PoolEntry* Entries;
  int32_t* Owners;
  std::byte* Data;
  const PoolLayout* Layout;

  PoolView(std::byte* base, const PoolLayout& pool)
      : Header(reinterpret_cast<PoolHeader*>(base + pool.HeaderOffset)),
        Entries(reinterpret_cast<PoolEntry*>(base + pool.EntriesOffset)),
        Owners(reinterpret_cast<int32_t*>(base + pool.OwnersOffset)),
        Data(base + pool.DataOffset),
        Layout(&pool) {}

  // First entry whose entity index is >= the given one.
  uint32_t LowerBound(int32_t entity) const {
    const PoolEntry* found =
        std::lower_bound(Entries, Entries + Header->Count, entity,
                         [](const PoolEntry& e, int32_t value) { return e.Entity < value; });
    return static_cast<uint32_t>(found - Entries);
  }
  std::byte* Record(uint32_t slot) const { return Data + size_t{slot} * Layout->RecordSize; }
};
}  // namespace

void* SimFrame::AddRaw(EntityHandle entity, ComponentTypeIndex type, const void* bytes, size_t size) {
  return AddComponent(entity, type, bytes, size, true);
}

// Adds a component or, if the entity already has it, overwrites the record in place without
// raising a signal. Null bytes zero the whole record; otherwise the size must match the registered
// kind.
void* SimFrame::AddComponent(EntityHandle entity, ComponentTypeIndex type, const void* bytes, size_t size,
                             bool raiseSignal) {
  if (RecordOf(entity) == nullptr)
    Fail("cannot add a component to " + Describe(entity) + ": it does not exist");
  const PoolLayout& pool = Pool(type);
  const ComponentKindInfo& kind = simulation->Components().Kind(type);
  if (bytes != nullptr && size != kind.Size)
    Fail("component '" + kind.Name + "' written with the wrong size");
  PoolView view(base, pool);
  EntityRecord& record = Records()[entity.Index];
  const uint64_t bit = uint64_t{1} << type;
  if (record.Mask & bit) {
    std::byte* target = view.Record(view.Entries[view.LowerBound(entity.Index)].Slot);
    if (bytes != nullptr)
      std::memcpy(target, bytes, size);
    else
      std::memset(target, 0, pool.RecordSize);
    return target;
  }
  if (view.Header->Count >= pool.Capacity) {
    Fail("the pool of component '" + kind.Name + "' is full (capacity " + std::to_string(pool.Capacity) +
         ")");
  }
  // The capacity check above guarantees that this search ends: every entry holds one slot, so
  // fewer entries than capacity means a free slot exists.
  uint32_t slot = 0;
  while (view.Owners[slot] != 0)
    ++slot;
  // Keeps the entries sorted. With entities 2, 5 and 9 in the pool, adding 7 gives position 2, and
  // the single entry for 9 moves up by one.
  const uint32_t at = view.LowerBound(entity.Index);
  std::memmove(view.Entries + at + 1, view.Entries + at, sizeof(PoolEntry) * (view.Header->Count - at));
  view.Entries[at] = PoolEntry{entity.Index, slot};
  ++view.Header->Count;
  // The plus 1 keeps entity 0 distinct from a free slot.
  view.Owners[slot] = entity.Index + 1;
  std::byte* target = view.Record(slot);
  if (bytes != nullptr)
    std::memcpy(target, bytes, size);
  else
    std::memset(target, 0, pool.RecordSize);
  record.Mask |= bit;
  // Raised last, because RaiseComponentAdded looks the component up again and needs the entry and
  // mask bit in place.
  if (raiseSignal && kind.SignalOnAdded) RaiseComponentAdded(entity, type);
  return target;
}

bool SimFrame::HasRaw(EntityHandle entity, ComponentTypeIndex type) const {
  const EntityRecord* record = RecordOf(entity);
  return record != nullptr && type < MAX_COMPONENT_TYPES && ((record->Mask >> type) & 1) != 0;
}

// Returns false if the component was not there. The removal callback runs while the component is
// still attached, so it can read the final values.
bool SimFrame::RemoveRaw(EntityHandle entity, ComponentTypeIndex type) {
  if (!HasRaw(entity, type)) return false;
  const ComponentKindInfo& kind = simulation->Components().Kind(type);
  if (kind.OnRemoved != nullptr) kind.OnRemoved(*this, entity, GetRaw(entity, type));
  if (!HasRaw(entity, type)) return true;  // the callback removed it already
  PoolView view(base, layout->Pools[type]);
  // The position is looked up after the callback, which may have shifted the entries by changing
  // other entities.
  const uint32_t at = view.LowerBound(entity.Index);
  const uint32_t slot = view.Entries[at].Slot;
  std::memmove(view.Entries + at, view.Entries + at + 1, sizeof(PoolEntry) * (view.Header->Count - at - 1));
  --view.Header->Count;
  // The vacated entry and the record are zeroed so that no stale bytes remain in a block that is
  // copied and hashed as a whole.
  view.Entries[view.Header->Count] = PoolEntry{};
  view.Owners[slot] = 0;
  std::memset(view.Record(slot), 0, layout->Pools[type].RecordSize);
  Records()[entity.Index].Mask &= ~(uint64_t{1} << type);
  return true;
}

int SimFrame::CountRaw(ComponentTypeIndex type) const {
  const PoolLayout& pool = Pool(type);
  return static_cast<int>(reinterpret_cast<const PoolHeader*>(base + pool.HeaderOffset)->Count);
}

// Picks the least populated pool, which leaves the fewest candidates to test. The list must not be
// empty, and on a tie the earlier type wins.
ComponentTypeIndex SimFrame::SmallestPool(std::initializer_list<ComponentTypeIndex> types) const {
  ComponentTypeIndex best = *types.begin();
  int bestCount = CountRaw(best);
  for (ComponentTypeIndex type : types) {
    const int count = CountRaw(type);
    if (count < bestCount) {
      best = type;
      bestCount = count;
    }
  }
  return best;
}

// Steps through a pool in ascending entity order while allowing the pool to change between calls.
// A negative afterEntity starts the walk, and -1 reports its end. The cursor is only a hint: it is
// used if it still points at the last visited entity.
int SimFrame::NextInPool(ComponentTypeIndex type, int afterEntity, uint32_t& cursor) const {
  PoolView view(const_cast<std::byte*>(base), layout->Pools[type]);
  const uint32_t count = view.Header->Count;
  uint32_t at;
  if (afterEntity < 0) {
    at = 0;
  } else if (cursor < count && view.Entries[cursor].Entity == afterEntity) {
    at = cursor + 1;  // the pool did not change under the walk
  } else {
    // If entity 5 was removed during its own visit and 2 and 9 remain, the search for 6 lands on
    // 9, so nothing is skipped or repeated.
    at = view.LowerBound(afterEntity + 1);
  }
  if (at >= count) return -1;
  cursor = at;
  return view.Entries[at].Entity;
}

// Takes a bare index, so no version is checked; the alive flag rejects free indices. Every bit in
// the mask must be set on the entity.
bool SimFrame::Matches(int entityIndex, uint64_t mask, bool honourCulling) const {
  const EntityRecord& record = Records()[entityIndex];
  if ((record.Flags & EntityRecord::ALIVE) == 0 || (record.Mask & mask) != mask) return false;
  return !(honourCulling && (record.Flags & EntityRecord::CULLED) != 0);
}

void SimFrame::MissingComponent(EntityHandle entity, ComponentTypeIndex type) const {
  const std::string name = type < MAX_COMPONENT_TYPES && simulation->Components().IsRegistered(type)
                               ? simulation->Components().Kind(type).Name
                               : std::to_string(type);
  // Tells a dead entity apart from a live one that lacks the component, so the message names the
  // actual cause.
  if (!Exists(entity)) Fail(Describe(entity) + " does not exist (component '" + name + "' requested)");
  Fail(Describe(entity) + " has no component '" + name + "'");
}

void SimFrame::RaiseComponentAdded(EntityHandle entity, ComponentTypeIndex type) {
  const ComponentAddedThunk thunk = simulation->Schedule().AddedThunk(type);
  if (thunk == nullptr) return;
  for (const SignalImplementer& implementer : Implementers(COMPONENT_ADDED_SIGNAL_BASE + type)) {
    if (!IsSystemEnabled(implementer.SystemIndex)) continue;
    // Fetched again for each handler, since an earlier one may have removed the component.
    void* component = GetRaw(entity, type);
    if (component == nullptr) return;  // an earlier handler removed it
    thunk(implementer.Target, *this, entity, component);
  }
}

// --- Systems ---

bool SimFrame::IsSystemEnabled(int index) const {
  if (index < 0 || index >= static_cast<int>(simulation->Schedule().Count())) return false;
  // One bit per system, 32 to a word: system 37 is bit 5 of word 1.
  return (Platform().Systems[index / 32] >> (index % 32)) & 1u;
}

void SimFrame::SetSystemEnabled(int index, bool enabled) {
  if (index < 0 || index >= static_cast<int>(simulation->Schedule().Count())) {
    Fail("system " + std::to_string(index) + " is not in the system list");
  }
  uint32_t& word = Platform().Systems[index / 32];
  const uint32_t bit = 1u << (index % 32);
  word = enabled ? (word | bit) : (word & ~bit);
}

int SimFrame::SystemIndexOfType(const std::type_info& type) const {
  const SystemSchedule& schedule = simulation->Schedule();
  for (size_t i = 0; i < schedule.Count(); ++i) {
    const SimSystem& system = schedule.At(i);
    // Matches the exact dynamic type, unlike SystemSchedule::IndexOf, which also accepts derived
    // systems.
    if (std::type_index(typeid(system)) == std::type_index(type)) return static_cast<int>(i);
  }
  return -1;
}

std::span<const SignalImplementer> SimFrame::Implementers(int signalId) const {
  return simulation->Schedule().Implementers(signalId);
}

// --- Players ---

int SimFrame::PlayerCount() const {
  return simulation->PlayerCount();
}

const SimCommand* SimFrame::GetPlayerCommand(PlayerSlot slot) const {
  // A slot the session does not have sends no command (bots take the slot numbers after the humans',
  // up to 20).
  if (slot.Index < 0 || slot.Index >= PlayerCount()) return nullptr;
  return scope->Input == nullptr ? nullptr : scope->Input->Slots[slot.Index].Command;
}

std::span<const uint8_t> SimFrame::GetPlayerDataBytes(PlayerSlot slot) const {
  // Bots may hold slot numbers past the session's (up to 20): no player data exists for them.
  if (slot.Index < 0 || slot.Index >= MAX_PLAYER_SLOTS) return {};
  // Each slot has a fixed area of MAX_PLAYER_DATA_BYTES, and the stored length tells how much of
  // it is in use. Length 0 yields an empty span, which GetPlayerData turns into null.
  const uint32_t length = Platform().PlayerDataLength[slot.Index];
  const auto* bytes = reinterpret_cast<const uint8_t*>(base + layout->PlayerDataOffset) +
                      MAX_PLAYER_DATA_BYTES * static_cast<size_t>(slot.Index);
  return {bytes, length};
}

const RuntimePlayerBase* SimFrame::GetPlayerData(PlayerSlot slot) const {
  const std::span<const uint8_t> bytes = GetPlayerDataBytes(slot);
  return bytes.empty() ? nullptr : simulation->DecodePlayerData(bytes);
}

// Reads the bits that PlayerConnectionSystem maintains, so before that system runs in a tick the
// answer is still that of the previous tick.
bool SimFrame::IsPlayerConnected(PlayerSlot slot) const {
  if (slot.Index < 0 || slot.Index >= MAX_PLAYER_SLOTS) return false;
  return (Platform().PlayerLastConnectionState >> slot.Index) & 1u;
}

// --- Map and assets ---

void SimFrame::SetMap(AssetRef map) {
  const AssetRef previous = Platform().Map;
  if (previous == map) return;
  // The map is stored before the signal because handlers build from the frame's current map; the
  // old one is passed as the argument. Setting the same map again raises nothing.
  Platform().Map = map;
  Signal(&ISignalOnMapChanged::OnMapChanged, previous);
}

const AssetDatabase& SimFrame::Assets() const {
  return simulation->Assets();
}

const RuntimeConfigBase& SimFrame::RuntimeConfigRecord() const {
  return simulation->RuntimeConfig();
}

}  // namespace lattice
