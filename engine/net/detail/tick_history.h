// The confirmed ticks a session keeps for catching up, as encoded packets in one circular byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace relay::detail {

// Holds the packets of the latest `limit` ticks [Start(), End()). Adding one reuses the room of the
// oldest, so a session whose ticks keep their size allocates nothing once it is running; a history that
// needs more room doubles its buffer.
class TickHistory {
 public:
  // Empties the history, with room for `limit` packets of `bytesPerTick` on average.
  void Reset(std::size_t limit, std::size_t bytesPerTick);
  // Appends the packet of tick End(), dropping the oldest when `limit` are held.
  void Add(std::span<const std::uint8_t> packet);

  std::uint32_t Start() const { return start_; }
  std::uint32_t End() const { return end_; }
  std::size_t Size() const { return end_ - start_; }
  // The packet of `tick`, Start() <= tick < End(); valid until the next Add or Reset.
  std::span<const std::uint8_t> At(std::uint32_t tick) const {
    const Entry& entry = entries_[tick % entries_.size()];
    return {bytes_.data() + entry.Offset, entry.Size};
  }

 private:
  struct Entry {
    std::size_t Offset = 0;
    std::size_t Size = 0;
  };
  // Where a packet of `size` bytes fits without touching a held one, or the buffer's size when none.
  std::size_t FreePlace(std::size_t size) const;
  // Moves the held packets to the start of a buffer with room for `size` more bytes after them.
  void Grow(std::size_t size);
  Entry& Oldest() { return entries_[start_ % entries_.size()]; }
  const Entry& Oldest() const { return entries_[start_ % entries_.size()]; }

  std::vector<std::uint8_t> bytes_;
  std::vector<Entry> entries_;  // by tick modulo the limit
  std::uint32_t start_ = 0;
  std::uint32_t end_ = 0;
  // The held packets lie in the buffer from the oldest's offset on, around the end, up to the head.
  std::size_t head_ = 0;
  std::size_t heldBytes_ = 0;
};

}  // namespace relay::detail
