// Exact decimal text to Fixed, for content files: "1.25", "-0.1", "+3", ".5".
// The value is rounded to the nearest raw unit, halves away from zero, so "0.1" is raw 6554.
#pragma once

#include <string>
#include <string_view>

#include "engine/fixed/fixed.h"

namespace lattice {

struct FixedParseResult {
  bool Ok = false;
  Fixed Value;
  std::string Error;  // why the text is not a number, when !Ok
};

FixedParseResult ParseFixed(std::string_view text);

}  // namespace lattice
