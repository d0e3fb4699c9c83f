// BitStream: the LSB-first bit stream of every wire format. Stream bit k is bit (k mod 8) of byte
// (k div 8); every value is written least significant bit first, with no gaps between fields.
//
// One Serialize overload per type serves both directions, so a record's serialise function is written
// once. Errors are sticky: after the first one every read yields zero and every write is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/fixed/vec.h"

namespace lattice {

class BitStream {
 public:
  static constexpr size_t ENCODE_CAPACITY_BYTES = 8192;

  // A stream that writes into a buffer of ENCODE_CAPACITY_BYTES.
  BitStream();
  // A stream that reads the given bytes (copied).
  explicit BitStream(std::span<const uint8_t> bytes);
  // A stream that reads bytes it does not own; they must outlive it. For hot paths that must not allocate.
  static BitStream View(std::span<const uint8_t> bytes);

  BitStream(BitStream&&) = default;
  BitStream& operator=(BitStream&&) = default;
  BitStream(const BitStream&) = delete;
  BitStream& operator=(const BitStream&) = delete;

  bool IsWriting() const { return writing; }
  bool IsReading() const { return !writing; }
  bool Ok() const { return error.empty(); }
  const std::string& Error() const { return error; }
  size_t BitPosition() const { return bitPosition; }
  size_t BitsRemaining() const { return Ok() && !writing ? bitLength - bitPosition : 0; }

  void WriteBits(uint64_t value, int count);  // count 0..64
  uint64_t ReadBits(int count);

  void Serialize(bool& value);
  void Serialize(uint8_t& value);
  void Serialize(int8_t& value);
  void Serialize(uint16_t& value);
  void Serialize(int32_t& value);
  void Serialize(uint32_t& value);
  void Serialize(int64_t& value);
  void Serialize(uint64_t& value);
  void Serialize(Fixed& value);
  void Serialize(FixedVec2& value);
  // Nullable UTF-8 text: a null bit, then a 16-bit byte count and the bytes. Text that is not valid
  // UTF-8 fails the stream, when writing and when reading.
  void Serialize(std::optional<std::string>& text);

  // The written bytes, rounded up to whole bytes (the unused high bits of the last byte are zero).
  std::vector<uint8_t> ToBytes() const;

  // Marks the stream failed (for record-level checks such as an out-of-range enum).
  void Fail(std::string message);

 private:
  struct ViewTag {};
  BitStream(ViewTag, std::span<const uint8_t> bytes);

  std::vector<uint8_t> buffer;        // written bytes, or the owned copy of the bytes read
  const uint8_t* readData = nullptr;  // bytes being read (the owned copy or a view)
  size_t bitPosition = 0;
  size_t bitLength = 0;  // readable bits
  bool writing = true;
  std::string error;
};

}  // namespace lattice
