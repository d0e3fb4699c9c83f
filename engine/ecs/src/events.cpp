/*
 * Packs raised events into two buffers sized once, one for record bytes and one for descriptors;
 * when an event does not fit, Append counts it as overflowed and returns null.
 */
#include "engine/ecs/events.h"

#include <cstring>

namespace lattice {

EventBuffer::EventBuffer(size_t dataBytes, size_t maxEvents) : data(dataBytes), events(maxEvents) {}

void EventBuffer::Clear() {
  count = 0;
  used = 0;
  overflowed = 0;
}

const void* EventBuffer::Append(EventId id, const void* record, size_t size) {
  constexpr size_t ALIGN = 8;
  // Rounds up to a multiple of 8: with 13 bytes used, the next record starts at 16.
  const size_t offset = (used + ALIGN - 1) / ALIGN * ALIGN;
  if (count == events.size() || offset + size > data.size() || size > UINT16_MAX) {
    ++overflowed;
    return nullptr;
  }
  std::byte* target = data.data() + offset;
  if (size > 0) std::memcpy(target, record, size);
  events[count++] = RaisedEvent{id, static_cast<uint16_t>(size), static_cast<uint32_t>(offset)};
  used = offset + size;
  return target;
}

}  // namespace lattice
