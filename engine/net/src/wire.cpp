/*
 * Moves variable-length fields between memory and packet bytes, blobs and strings as a
 * little-endian length followed by raw bytes. Writers test the limit before appending, so a
 * refused value leaves the output unchanged. Readers test the length before using it, and a failed
 * test ends the whole stream.
 */
#include "engine/net/wire.h"

#include "engine/text/utf8.h"

namespace relay {

bool IsCleanUtf8(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and wrongly count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) return false;
  }
  return lattice::IsValidUtf8(text);
}

bool WriteStream::Blob(Bytes& value, std::size_t max) {
  if (value.size() > max) return false;
  auto size = static_cast<std::uint32_t>(value.size());
  Uint(size);
  out_.insert(out_.end(), value.begin(), value.end());
  return true;
}

bool WriteStream::Blob(std::span<const std::uint8_t>& value, std::size_t max) {
  if (value.size() > max) return false;
  auto size = static_cast<std::uint32_t>(value.size());
  Uint(size);
  out_.insert(out_.end(), value.begin(), value.end());
  return true;
}

bool WriteStream::String(std::string& value, std::size_t max) {
  if (value.size() > max) return false;
  auto size = static_cast<std::uint16_t>(value.size());
  Uint(size);
  out_.insert(out_.end(), value.begin(), value.end());
  return true;
}

bool WriteStream::Count(std::size_t& count, std::size_t max) {
  // The count travels in 16 bits, so 65536 would otherwise be written as 0.
  if (count > max || count > 0xffff) return false;
  auto raw = static_cast<std::uint16_t>(count);
  return Uint(raw);
}

bool ReadStream::Blob(Bytes& value, std::size_t max) {
  std::uint32_t size = 0;
  if (!Uint(size)) return false;
  // Tested before assign allocates: a 6-byte packet claiming 1000 bytes has 2 left after the
  // prefix and fails here.
  if (size > max || size > Remaining()) return Fail();
  value.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
               data_.begin() + static_cast<std::ptrdiff_t>(pos_ + size));
  pos_ += size;
  return true;
}

bool ReadStream::Blob(std::span<const std::uint8_t>& value, std::size_t max) {
  std::uint32_t size = 0;
  if (!Uint(size)) return false;
  if (size > max || size > Remaining()) return Fail();
  // The view is valid only while the packet's buffer lives.
  value = data_.subspan(pos_, size);
  pos_ += size;
  return true;
}

bool ReadStream::String(std::string& value, std::size_t max) {
  std::uint16_t size = 0;
  if (!Uint(size)) return false;
  if (size > max || size > Remaining()) return Fail();
  value.assign(reinterpret_cast<const char*>(data_.data() + pos_), size);
  pos_ += size;
  // The rejected text is already in value, so callers must go by the result.
  if (!IsCleanUtf8(value)) return Fail();
  return true;
}

bool ReadStream::Count(std::size_t& count, std::size_t max) {
  std::uint16_t raw = 0;
  if (!Uint(raw)) return false;
  // Every element takes at least one byte, so a count beyond the remaining bytes is a lie.
  if (raw > max || raw > Remaining()) return Fail();
  count = raw;
  return true;
}

}  // namespace relay
