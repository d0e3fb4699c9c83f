#include "engine/net/detail/tick_history.h"

#include <algorithm>
#include <cstring>

namespace relay::detail {

void TickHistory::Reset(std::size_t limit, std::size_t bytesPerTick) {
  entries_.assign(std::max<std::size_t>(limit, 1), Entry{});
  bytes_.assign(entries_.size() * std::max<std::size_t>(bytesPerTick, 1), 0);
  start_ = 0;
  end_ = 0;
  head_ = 0;
  heldBytes_ = 0;
}

std::size_t TickHistory::FreePlace(std::size_t size) const {
  const std::size_t capacity = bytes_.size();
  if (Size() == 0) return size <= capacity ? 0 : capacity;
  // Empty packets take no room and sit at the head of their time: with only those, tail == head.
  const std::size_t tail = Oldest().Offset;
  if (heldBytes_ == 0 || tail < head_) {
    // Held: [tail, head). Free: after the head, then before the tail.
    if (size <= capacity - head_) return head_;
    if (size <= tail) return 0;
    return capacity;
  }
  // Held: [tail, end of buffer) and [0, head); tail == head is a full buffer.
  return tail > head_ && size <= tail - head_ ? head_ : capacity;
}

void TickHistory::Grow(std::size_t size) {
  std::vector<std::uint8_t> grown(std::max(2 * bytes_.size(), heldBytes_ + size));
  std::size_t offset = 0;
  for (std::uint32_t tick = start_; tick != end_; ++tick) {
    Entry& entry = entries_[tick % entries_.size()];
    if (entry.Size > 0) std::memcpy(grown.data() + offset, bytes_.data() + entry.Offset, entry.Size);
    entry.Offset = offset;
    offset += entry.Size;
  }
  bytes_ = std::move(grown);
  head_ = offset;
}

void TickHistory::Add(std::span<const std::uint8_t> packet) {
  if (entries_.empty()) Reset(1, packet.size());
  if (Size() == entries_.size()) {
    heldBytes_ -= Oldest().Size;
    ++start_;
  }
  Entry& entry = entries_[end_ % entries_.size()];
  if (packet.empty()) {
    entry = Entry{head_, 0};
    ++end_;
    return;
  }
  std::size_t place = FreePlace(packet.size());
  if (place == bytes_.size()) {
    Grow(packet.size());
    place = FreePlace(packet.size());
  }
  std::memcpy(bytes_.data() + place, packet.data(), packet.size());
  entry = Entry{place, packet.size()};
  head_ = place + packet.size();
  heldBytes_ += packet.size();
  ++end_;
}

}  // namespace relay::detail
