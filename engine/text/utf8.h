// UTF-8 validation (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lattice {

// The offset of the first byte that does not start a well-formed character, or npos when the whole
// text is valid UTF-8.
size_t FirstInvalidUtf8(std::string_view text);

inline bool IsValidUtf8(std::string_view text) {
  return FirstInvalidUtf8(text) == std::string_view::npos;
}

// The text with every byte that does not start a well-formed character replaced by U+FFFD.
std::string ReplaceInvalidUtf8(std::string_view text);

}  // namespace lattice
