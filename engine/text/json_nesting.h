// A bound on the nesting of JSON text from outside (files, services, peers), checked before a parser
// builds a tree: deep nesting would otherwise overflow the stack of every recursive walk of the tree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lattice {

inline constexpr int MAX_JSON_DEPTH = 64;

// Null when no array or object of the text lies deeper than maxDepth; else a one-line message
// ("JSON nested deeper than 64 levels (byte 1234)"). Text that is not JSON is left to the parser.
std::optional<std::string> CheckJsonDepth(std::string_view text, int maxDepth = MAX_JSON_DEPTH);

}  // namespace lattice
