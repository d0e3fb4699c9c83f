// RngSession: the deterministic random generator of a match (PCG-XSH-RR 32, seeded by a 32-bit seed).
// Plain data so that it lives inside the frame and rolls back with it.
#pragma once

#include <cstdint>

#include "engine/fixed/fixed.h"

namespace lattice {

struct RngSession {
  uint64_t State = 0;
  uint64_t Increment = 1;  // always odd

  static RngSession FromSeed(int32_t seed);

  uint32_t NextUInt32();
  // Uniform integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
  int32_t Next(int32_t minInclusive, int32_t maxExclusive);
  // Uniform integer in [minInclusive, maxInclusive].
  int32_t NextInclusive(int32_t minInclusive, int32_t maxInclusive);
  // Uniform Fixed in [0, 1): a random raw fraction of 16 bits.
  Fixed NextFixed();
  // Uniform Fixed in [min, max).
  Fixed NextFixed(Fixed min, Fixed max);

 private:
  // Uniform in [0, bound) without modulo bias, for 1 <= bound <= 2^32.
  uint64_t Below(uint64_t bound);
};

static_assert(sizeof(RngSession) == 16);

}  // namespace lattice
