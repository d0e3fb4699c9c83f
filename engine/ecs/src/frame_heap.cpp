/*
 * Hands out zeroed runs of fixed-size units from a byte block, first fit, with one used bit per
 * unit in a bitmap at the block's start. That state lives in the block itself, so copying the
 * block copies the heap, and allocations are offsets rather than pointers. Sizes are not stored,
 * so Free must get the same byte count that Allocate was given.
 */
#include "engine/ecs/frame_heap.h"

#include <cstring>

namespace lattice {

bool FrameHeap::Used(size_t unit) const {
  return (std::to_integer<unsigned>(base[unit / 8]) >> (unit % 8)) & 1u;
}

void FrameHeap::Mark(size_t unit, bool used) {
  const std::byte bit{static_cast<unsigned char>(1u << (unit % 8))};
  base[unit / 8] = used ? (base[unit / 8] | bit) : (base[unit / 8] & ~bit);
}

uint32_t FrameHeap::Allocate(size_t bytes) {
  const size_t needed = bytes == 0 ? 1 : (bytes + UNIT - 1) / UNIT;
  size_t runStart = BitmapUnits();
  size_t runLength = 0;
  for (size_t unit = BitmapUnits(); unit < Units(); ++unit) {
    if (Used(unit)) {
      runStart = unit + 1;
      runLength = 0;
      continue;
    }
    if (++runLength == needed) {
      for (size_t u = runStart; u < runStart + needed; ++u)
        Mark(u, true);
      std::memset(base + runStart * UNIT, 0, needed * UNIT);
      return static_cast<uint32_t>(runStart * UNIT);
    }
  }
  // Offset 0 belongs to the bitmap, so it can stand for "no run long enough"; Free ignores it.
  return 0;
}

void FrameHeap::Free(uint32_t offset, size_t bytes) {
  if (offset == 0) return;
  const size_t first = offset / UNIT;
  const size_t count = bytes == 0 ? 1 : (bytes + UNIT - 1) / UNIT;
  for (size_t u = first; u < first + count && u < Units(); ++u)
    Mark(u, false);
  // Freed bytes are zeroed so that the frame's checksum does not depend on what they held.
  std::memset(base + offset, 0, count * UNIT);
}

size_t FrameHeap::UnitsInUse() const {
  size_t count = 0;
  for (size_t unit = BitmapUnits(); unit < Units(); ++unit)
    count += Used(unit) ? 1u : 0u;
  return count;
}

}  // namespace lattice
