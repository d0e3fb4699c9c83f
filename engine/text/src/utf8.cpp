/*
 * Checks UTF-8 by stepping over one whole character at a time, judged by its lead byte, and
 * repairs text by running that check again on what follows each bad byte.
 */
#include "engine/text/utf8.h"

#include <cstdint>

namespace lattice {

size_t FirstInvalidUtf8(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = byte(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The second byte's range depends on the lead: it excludes overlong forms, surrogates and
    // values above U+10FFFF.
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Continuation bytes 80 to BF, C0, C1 and F5 upwards cannot start a character.
      return i;
    }
    // ED A0 80 would encode the surrogate U+D800: A0 is above the limit 9F, so the offset of ED is
    // returned.
    if (i + 1 >= text.size() || byte(i + 1) < low || byte(i + 1) > high) return i;
    for (size_t k = 2; k < length; ++k) {
      if (!continuation(i + k)) return i;
    }
    i += length;
  }
  return std::string_view::npos;
}

std::string ReplaceInvalidUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  for (size_t bad = FirstInvalidUtf8(text); bad != std::string_view::npos; bad = FirstInvalidUtf8(text)) {
    valid.append(text.substr(0, bad));
    valid.append("\xEF\xBF\xBD");
    // Only one byte is dropped, so a cut-off E2 82 gives two replacement characters: 82 is judged
    // next as a lead.
    text.remove_prefix(bad + 1);
  }
  valid.append(text);
  return valid;
}

}  // namespace lattice
