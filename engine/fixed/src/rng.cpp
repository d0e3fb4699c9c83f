/*
 * Derives ranged integers and fractions from one 32-bit step over State and Increment. Each step
 * advances State, so peers agree only while they make the same draws in the same order.
 */
#include "engine/fixed/rng.h"

namespace lattice {

RngSession RngSession::FromSeed(int32_t seed) {
  RngSession rng;
  rng.State = 0;
  // The stream is fixed; the seed picks the starting point, mixed so that near seeds diverge at once.
  rng.Increment = 1442695040888963407ULL;
  rng.NextUInt32();
  rng.State +=
      static_cast<uint64_t>(static_cast<uint32_t>(seed)) * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL;
  rng.NextUInt32();
  return rng;
}

uint32_t RngSession::NextUInt32() {
  const uint64_t old = State;
  State = old * 6364136223846793005ULL + Increment;
  const uint32_t xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const uint32_t rotation = static_cast<uint32_t>(old >> 59u);
  // The mask keeps the left shift at 0 when rotation is 0, where shifting by 32 would be
  // undefined.
  return (xorShifted >> rotation) | (xorShifted << ((0u - rotation) & 31u));
}

uint64_t RngSession::Below(uint64_t bound) {
  // Lemire's method: multiply into 64 bits, reject the biased low part.
  uint64_t product = uint64_t{NextUInt32()} * bound;
  uint32_t low = static_cast<uint32_t>(product);
  if (low < bound) {
    // Bound 3 gives threshold 1, so only low == 0 is redrawn; bound 2^32 gives 0 and accepts every
    // draw.
    const uint32_t threshold = static_cast<uint32_t>((uint64_t{1} << 32) % bound);
    while (low < threshold) {
      product = uint64_t{NextUInt32()} * bound;
      low = static_cast<uint32_t>(product);
    }
  }
  return product >> 32;
}

int32_t RngSession::Next(int32_t minInclusive, int32_t maxExclusive) {
  // An empty range takes no draw, so State does not advance.
  if (maxExclusive <= minInclusive) return minInclusive;
  const uint64_t span = static_cast<uint64_t>(int64_t{maxExclusive} - int64_t{minInclusive});
  return static_cast<int32_t>(int64_t{minInclusive} + static_cast<int64_t>(Below(span)));
}

int32_t RngSession::NextInclusive(int32_t minInclusive, int32_t maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  // Widening before the + 1 lets the full int32 range give 2^32 instead of wrapping to 0.
  const uint64_t span = static_cast<uint64_t>(int64_t{maxInclusive} - int64_t{minInclusive}) + 1;
  return static_cast<int32_t>(int64_t{minInclusive} + static_cast<int64_t>(Below(span)));
}

Fixed RngSession::NextFixed() {
  return Fixed::FromRaw(NextUInt32() >> 16);
}

Fixed RngSession::NextFixed(Fixed min, Fixed max) {
  // Takes a draw even when min equals max. A raw width above 2^47 can wrap the product.
  return min + (max - min) * NextFixed();
}

}  // namespace lattice
