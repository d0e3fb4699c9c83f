/*
 * Scans the text once, counting open arrays and objects outside strings, and stops at the first
 * one past the limit.
 */
#include "engine/text/json_nesting.h"

namespace lattice {

std::optional<std::string> CheckJsonDepth(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // The escaped character is skipped, so an escaped quote does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) {
        return "JSON nested deeper than " + std::to_string(maxDepth) + " levels (byte " + std::to_string(i) +
               ")";
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Unmatched closers are ignored, since a negative depth would hide later nesting.
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace lattice
