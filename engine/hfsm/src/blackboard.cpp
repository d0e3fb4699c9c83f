/*
 * Keeps a small key-value list for each board in the frame's heap and finds entries by linear
 * search. Set overwrites a key in place or appends it, so a key occurs at most once, and Erase
 * fills the gap with the last entry, so the order of entries means nothing. Release hands the list
 * back to the heap.
 */
#include "engine/hfsm/blackboard.h"

#include "engine/ecs/sim_frame.h"

namespace lattice {

bool Blackboard::Set(SimFrame& frame, AIBlackboardComponent& board, uint32_t key, int64_t value) {
  FrameHeap heap = frame.Heap();
  for (BlackboardEntry& entry : heap.Elements(board.Entries)) {
    if (entry.Key == key) {
      entry.Value = value;
      return true;
    }
  }
  // A null list starts at FIRST_CAPACITY and a full one doubles, say from 8 to 16. Both refusals
  // return before the old list is touched, so a failed Set leaves the board unchanged.
  if (board.Entries.IsNull() || board.Entries.Count == board.Entries.Capacity) {
    const uint16_t capacity =
        board.Entries.IsNull() ? FIRST_CAPACITY : static_cast<uint16_t>(board.Entries.Capacity * 2);
    if (capacity > MAX_ENTRIES) return false;
    FrameList<BlackboardEntry> grown = heap.AllocateList<BlackboardEntry>(capacity);
    if (grown.IsNull()) return false;
    for (const BlackboardEntry& entry : heap.Elements(board.Entries))
      heap.Append(grown, entry);
    heap.FreeList(board.Entries);
    board.Entries = grown;
  }
  BlackboardEntry entry;
  entry.Key = key;
  entry.Value = value;
  return heap.Append(board.Entries, entry);
}

std::optional<int64_t> Blackboard::Get(SimFrame& frame, const AIBlackboardComponent& board, uint32_t key) {
  for (const BlackboardEntry& entry : frame.Heap().Elements(board.Entries)) {
    if (entry.Key == key) return entry.Value;
  }
  return std::nullopt;
}

bool Blackboard::Erase(SimFrame& frame, AIBlackboardComponent& board, uint32_t key) {
  std::span<BlackboardEntry> entries = frame.Heap().Elements(board.Entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].Key != key) continue;
    // Erasing key 1 from 1, 2, 3 leaves 3, 2 and a zeroed slot.
    entries[i] = entries.back();
    entries.back() = BlackboardEntry{};  // freed slots stay zero, so the frame bytes stay determined
    --board.Entries.Count;
    return true;
  }
  return false;
}

void Blackboard::Release(SimFrame& frame, EntityHandle /*entity*/, void* component) {
  frame.Heap().FreeList(static_cast<AIBlackboardComponent*>(component)->Entries);
}

}  // namespace lattice
