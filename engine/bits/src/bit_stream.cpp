/*
 * Packs values into a bit buffer and reads them back, with one set of Serialize methods for both
 * directions: the mode set at construction decides whether a value is written out or overwritten.
 * The typed overloads come down to WriteBits and ReadBits, which share bitPosition as their
 * cursor. The first error sticks and turns later reads and writes into no-ops, so a caller can
 * serialize a whole record and check Ok() once at the end. Nothing in the data marks types or
 * field boundaries, so reader and writer must use the same order and widths.
 */
#include "engine/bits/bit_stream.h"

#include <utility>

#include "engine/text/utf8.h"

namespace lattice {

BitStream::BitStream() : buffer(ENCODE_CAPACITY_BYTES, 0), writing(true) {}

BitStream::BitStream(std::span<const uint8_t> bytes)
    : buffer(bytes.begin(), bytes.end()), bitLength(bytes.size() * 8), writing(false) {
  readData = buffer.data();
}

// Borrows the bytes instead of copying them, so they must outlive the stream.
BitStream::BitStream(ViewTag, std::span<const uint8_t> bytes)
    : readData(bytes.data()), bitLength(bytes.size() * 8), writing(false) {}

BitStream BitStream::View(std::span<const uint8_t> bytes) {
  return BitStream(ViewTag{}, bytes);
}

void BitStream::Fail(std::string message) {
  // The first message wins, so the original cause is not overwritten.
  if (error.empty()) error = std::move(message);
}

void BitStream::WriteBits(uint64_t value, int count) {
  if (!Ok()) return;
  if (!writing) return Fail("write on a reading stream");
  const size_t bits = static_cast<size_t>(count);
  // Checked for the whole value before any bit is set, so a refused write leaves no partial value
  // behind.
  if (bitPosition + bits > ENCODE_CAPACITY_BYTES * 8) {
    return Fail("encoding exceeds the " + std::to_string(ENCODE_CAPACITY_BYTES) + "-byte buffer");
  }
  for (size_t i = 0; i < bits; ++i) {
    // Lowest bit first, filling each byte from its low end: true followed by the uint8_t 5 sets
    // bits 0, 1 and 3, giving byte 11. Only ones are stored, which relies on the buffer starting
    // out zeroed.
    if ((value >> i) & 1) buffer[bitPosition >> 3] |= static_cast<uint8_t>(1u << (bitPosition & 7));
    ++bitPosition;
  }
  bitLength = bitPosition;
}

uint64_t BitStream::ReadBits(int count) {
  if (!Ok()) return 0;
  if (writing) {
    Fail("read on a writing stream");
    return 0;
  }
  const size_t bits = static_cast<size_t>(count);
  if (bitPosition + bits > bitLength) {
    Fail("data ends at bit " + std::to_string(bitLength) + ", " + std::to_string(bits) +
         " more bits needed at bit " + std::to_string(bitPosition));
    return 0;
  }
  uint64_t value = 0;
  for (size_t i = 0; i < bits; ++i) {
    value |= static_cast<uint64_t>((readData[bitPosition >> 3] >> (bitPosition & 7)) & 1) << i;
    ++bitPosition;
  }
  return value;
}

namespace {
template <typename T>
void SerializeUnsigned(BitStream& s, T& value, int bits) {
  if (s.IsWriting()) {
    s.WriteBits(static_cast<uint64_t>(value), bits);
  } else {
    value = static_cast<T>(s.ReadBits(bits));
  }
}
template <typename S, typename U>
void SerializeSigned(BitStream& s, S& value, int bits) {
  // The same-width unsigned type carries the bit pattern: an int8_t of -1 travels as 255 and casts
  // back to -1.
  U raw = static_cast<U>(value);
  SerializeUnsigned(s, raw, bits);
  value = static_cast<S>(raw);
}
}  // namespace

void BitStream::Serialize(bool& value) {
  uint8_t bit = value ? 1 : 0;
  SerializeUnsigned(*this, bit, 1);
  value = bit != 0;
}
void BitStream::Serialize(uint8_t& value) {
  SerializeUnsigned(*this, value, 8);
}
void BitStream::Serialize(int8_t& value) {
  SerializeSigned<int8_t, uint8_t>(*this, value, 8);
}
void BitStream::Serialize(uint16_t& value) {
  SerializeUnsigned(*this, value, 16);
}
void BitStream::Serialize(int32_t& value) {
  SerializeSigned<int32_t, uint32_t>(*this, value, 32);
}
void BitStream::Serialize(uint32_t& value) {
  SerializeUnsigned(*this, value, 32);
}
void BitStream::Serialize(int64_t& value) {
  SerializeSigned<int64_t, uint64_t>(*this, value, 64);
}
void BitStream::Serialize(uint64_t& value) {
  SerializeUnsigned(*this, value, 64);
}
void BitStream::Serialize(Fixed& value) {
  Serialize(value.Raw);
}
void BitStream::Serialize(FixedVec2& value) {
  Serialize(value.X);
  Serialize(value.Y);
}

void BitStream::Serialize(std::optional<std::string>& text) {
  bool isNull = !text.has_value();
  Serialize(isNull);
  if (isNull) {
    if (IsReading()) text.reset();
    return;
  }
  if (IsWriting()) {
    if (text->size() > 0xFFFF)
      return Fail("text of " + std::to_string(text->size()) + " bytes exceeds 65535");
    if (const size_t bad = FirstInvalidUtf8(*text); bad != std::string_view::npos)
      return Fail("text is not valid UTF-8 (byte " + std::to_string(bad) + ")");
    uint16_t count = static_cast<uint16_t>(text->size());
    Serialize(count);
    for (char c : *text)
      WriteBits(static_cast<uint8_t>(c), 8);
    return;
  }
  uint16_t count = 0;
  Serialize(count);
  // Tested before the string is allocated: a count of 10 with only 72 bits left fails here.
  if (BitsRemaining() < size_t{count} * 8) {
    Fail("text of " + std::to_string(count) + " bytes runs past the end of the data");
    text.reset();
    return;
  }
  std::string value(count, '\0');
  for (char& c : value)
    c = static_cast<char>(ReadBits(8));
  // Every peer refuses the same bytes: text that is not UTF-8 fails the record like a short one.
  if (const size_t bad = FirstInvalidUtf8(value); bad != std::string_view::npos) {
    Fail("text is not valid UTF-8 (byte " + std::to_string(bad) + ")");
    text.reset();
    return;
  }
  text = std::move(value);
}

std::vector<uint8_t> BitStream::ToBytes() const {
  if (!Ok()) return {};
  // Rounds up to whole bytes, so 9 bits give 2 bytes.
  return std::vector<uint8_t>(buffer.begin(),
                              buffer.begin() + static_cast<std::ptrdiff_t>((bitLength + 7) / 8));
}

}  // namespace lattice
