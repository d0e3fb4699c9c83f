// The frame heap: a small allocator inside the frame block for lists whose length varies (a component
// holds a FrameList handle, never a pointer). First fit over 16-byte units; offsets are relative to the
// heap, and offset 0 (the allocation bitmap) is the null list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace lattice {

template <typename T>
struct FrameList {
  uint32_t Offset = 0;    // into the frame heap, 0 = no list
  uint16_t Count = 0;     // elements in use
  uint16_t Capacity = 0;  // elements allocated
  constexpr bool IsNull() const { return Offset == 0; }
};

class FrameHeap {
 public:
  static constexpr size_t UNIT = 16;

  FrameHeap(std::byte* heap, size_t bytes) : base(heap), size(bytes) {}

  // Offset of a zeroed block of at least `bytes` bytes, or 0 when the heap is full.
  uint32_t Allocate(size_t bytes);
  void Free(uint32_t offset, size_t bytes);
  std::byte* Resolve(uint32_t offset) const { return offset == 0 ? nullptr : base + offset; }
  size_t UnitsInUse() const;

  template <typename T>
  FrameList<T> AllocateList(uint16_t capacity) {
    static_assert(std::is_trivially_copyable_v<T>);
    const uint32_t offset = Allocate(sizeof(T) * capacity);
    return offset == 0 ? FrameList<T>{} : FrameList<T>{offset, 0, capacity};
  }
  template <typename T>
  void FreeList(FrameList<T>& list) {
    if (!list.IsNull()) Free(list.Offset, sizeof(T) * list.Capacity);
    list = {};
  }
  template <typename T>
  std::span<T> Elements(const FrameList<T>& list) const {
    return {reinterpret_cast<T*>(Resolve(list.Offset)), list.Count};
  }
  // Appends one element; returns false when the list is full.
  template <typename T>
  bool Append(FrameList<T>& list, const T& value) {
    if (list.IsNull() || list.Count >= list.Capacity) return false;
    reinterpret_cast<T*>(Resolve(list.Offset))[list.Count++] = value;
    return true;
  }

 private:
  size_t Units() const { return size / UNIT; }
  size_t BitmapUnits() const { return (Units() / 8 + UNIT - 1) / UNIT; }
  bool Used(size_t unit) const;
  void Mark(size_t unit, bool used);

  std::byte* base;
  size_t size;
};

}  // namespace lattice
