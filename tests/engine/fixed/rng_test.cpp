/*
 * Checks that the generator repeats its sequence for the same seed, keeps draws within the
 * requested range and spreads them evenly. Seeds are fixed, so a run's outcome is repeatable.
 */
#include "engine/fixed/rng.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace lattice {
namespace {

std::vector<int32_t> Draw(int32_t seed, int count) {
  // A new session per call means that equal results can come from the seed alone.
  RngSession rng = RngSession::FromSeed(seed);
  std::vector<int32_t> values;
  for (int i = 0; i < count; ++i)
    values.push_back(rng.Next(0, 670));
  return values;
}

TEST(RngSession, SameSeedSameSequenceOtherSeedOtherSequence) {
  EXPECT_EQ(Draw(42, 50), Draw(42, 50));
  EXPECT_NE(Draw(42, 50), Draw(43, 50));
  EXPECT_NE(Draw(0, 50), Draw(-1, 50));
}

TEST(RngSession, RangesAreRespectedIncludingTheFullIntRange) {
  RngSession rng = RngSession::FromSeed(7);
  bool sawNegative = false, sawPositive = false;
  for (int i = 0; i < 2000; ++i) {
    const int32_t v = rng.Next(-3, 3);
    EXPECT_GE(v, -3);
    EXPECT_LT(v, 3);
    const int32_t inclusive = rng.NextInclusive(5, 6);
    EXPECT_TRUE(inclusive == 5 || inclusive == 6);
    // This range spans 2^32 - 1 values, more than an int32_t width can express.
    const int32_t wide = rng.Next(INT32_MIN, INT32_MAX);
    EXPECT_LT(wide, INT32_MAX);
    sawNegative |= wide < 0;
    sawPositive |= wide > 0;
    const Fixed f = rng.NextFixed();
    EXPECT_GE(f.Raw, 0);
    EXPECT_LT(f.Raw, 65536);
  }
  EXPECT_TRUE(sawNegative && sawPositive);
  EXPECT_EQ(rng.Next(4, 4), 4) << "empty range yields its start";
}

TEST(RngSession, DrawsAreRoughlyUniform) {
  RngSession rng = RngSession::FromSeed(123);
  std::array<int, 10> buckets{};
  for (int i = 0; i < 100000; ++i)
    ++buckets[static_cast<size_t>(rng.Next(0, 10))];
  // A bucket is expected to get 10000 of the 100000 draws; the limits allow 5 percent either way.
  for (int count : buckets) {
    EXPECT_GT(count, 9500);
    EXPECT_LT(count, 10500);
  }
}

}  // namespace
}  // namespace lattice
