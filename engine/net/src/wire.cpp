#include "engine/net/wire.h"

namespace relay {

bool IsCleanUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\t') || lead == 0x7f) return false;
      ++i;
      continue;
    }
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if ((lead & 0xe0) == 0xc0) {
      extra = 1;
      code = lead & 0x1fu;
    } else if ((lead & 0xf0) == 0xe0) {
      extra = 2;
      code = lead & 0x0fu;
    } else if ((lead & 0xf8) == 0xf0) {
      extra = 3;
      code = lead & 0x07u;
    } else {
      return false;
    }
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t MIN_FOR_LENGTH[] = {0, 0x80, 0x800, 0x10000};
    if (code < MIN_FOR_LENGTH[extra] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return false;
    i += extra + 1;
  }
  return true;
}

bool WriteStream::Blob(Bytes& value, std::size_t max) {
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
  if (count > max || count > 0xffff) return false;
  auto raw = static_cast<std::uint16_t>(count);
  return Uint(raw);
}

bool ReadStream::Blob(Bytes& value, std::size_t max) {
  std::uint32_t size = 0;
  if (!Uint(size)) return false;
  if (size > max || size > Remaining()) return Fail();
  value.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
               data_.begin() + static_cast<std::ptrdiff_t>(pos_ + size));
  pos_ += size;
  return true;
}

bool ReadStream::String(std::string& value, std::size_t max) {
  std::uint16_t size = 0;
  if (!Uint(size)) return false;
  if (size > max || size > Remaining()) return Fail();
  value.assign(reinterpret_cast<const char*>(data_.data() + pos_), size);
  pos_ += size;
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
