// SimEvents: small records a tick raises for the view layer. An event kind declares
//   static constexpr EventId EVENT_ID = n;   // its number in the catalogue
//   static constexpr bool SYNCED = b;        // raised only on verified ticks
// Records have no padding, so two raises of the same event compare equal byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace lattice {

using EventId = uint16_t;

template <typename T>
concept SimEventType = std::is_trivially_copyable_v<T> &&
    (std::is_empty_v<T> || std::has_unique_object_representations_v<T>)&&requires {
  { T::EVENT_ID } -> std::convertible_to<EventId>;
  { T::SYNCED } -> std::convertible_to<bool>;
};

struct RaisedEvent {
  EventId Id = 0;
  uint16_t Size = 0;    // bytes of the record (0 for an event without fields)
  uint32_t Offset = 0;  // into the buffer's data
};

// The events of one tick, in the order raised. Preallocated: raising never allocates.
class EventBuffer {
 public:
  explicit EventBuffer(size_t dataBytes = 64 * 1024, size_t maxEvents = 4096);

  void Clear();
  // Copies the record in; nullptr (and the overflow counter goes up) when the buffer is full.
  const void* Append(EventId id, const void* record, size_t size);

  std::span<const RaisedEvent> Events() const { return {events.data(), count}; }
  const std::byte* Data(const RaisedEvent& event) const { return data.data() + event.Offset; }
  uint32_t Overflowed() const { return overflowed; }

  template <SimEventType T>
  static const T& As(const EventBuffer& buffer, const RaisedEvent& event) {
    return *reinterpret_cast<const T*>(buffer.Data(event));
  }

 private:
  std::vector<std::byte> data;
  std::vector<RaisedEvent> events;
  size_t count = 0;
  size_t used = 0;
  uint32_t overflowed = 0;
};

}  // namespace lattice
