/*
 * Pins down the exact raw results of fixed-point arithmetic: products floor, quotients truncate
 * toward zero, sums and negation wrap, and division by zero saturates. Division is also compared
 * with plain 128-bit division around the values where a 64-bit shortcut stops fitting. The tables
 * hold raw values, where 65536 stands for 1.0.
 */
#include "engine/fixed/fixed.h"

#include <gtest/gtest.h>

#include "engine/fixed/fixed_math.h"

namespace lattice {
namespace {

struct ProductCase {
  int64_t a, b, expected;
};

TEST(Fixed, ProductShiftsRightTowardMinusInfinity) {
  const ProductCase cases[] = {
      {98304, 32768, 49152},    // 1.5 * 0.5
      {-98304, 32768, -49152},  // -1.5 * 0.5
      {-98304, -32768, 49152},  // -1.5 * -0.5
      {1, 1, 0},                // tiny positive product floors to 0
      {-1, 1, -1},              // tiny negative product floors to -1, not 0
      {-32768, 1, -1},          // -0.5 raw-unit product
      {-65537, 65535, -65536},  // -(65536^2 - 1) / 65536 = -65535.99998, floored
      {6554, 655360, 65540},    // 0.1 (raw 6554) * 10
  };
  for (const auto& c : cases) {
    EXPECT_EQ((Fixed::FromRaw(c.a) * Fixed::FromRaw(c.b)).Raw, c.expected) << c.a << " * " << c.b;
  }
}

TEST(Fixed, ArithmeticWrapsInsteadOfTrapping) {
  // Adding one raw unit to the largest value lands on the smallest, and the smallest has no
  // positive counterpart, so negating it gives it back.
  EXPECT_EQ((FixedConst::MaxValue + FixedConst::Epsilon).Raw, INT64_MIN);
  EXPECT_EQ((-FixedConst::MinValue).Raw, INT64_MIN);
  // The 64-bit raw product wraps before the shift.
  const Fixed big = Fixed::FromRaw(int64_t{1} << 40);
  EXPECT_EQ((big * big).Raw, 0);
}

TEST(Fixed, DivisionTruncatesTowardZeroAndSaturatesOnZero) {
  EXPECT_EQ((Fixed::FromInt(1) / Fixed::FromInt(3)).Raw, 21845);
  EXPECT_EQ((Fixed::FromInt(-1) / Fixed::FromInt(3)).Raw, -21845);
  EXPECT_EQ((Fixed::FromInt(7) / Fixed::FromRaw(32768)).Raw, 14 * 65536);
  // With a zero divisor the dividend's sign picks the limit, and 0 / 0 gives 0.
  EXPECT_EQ((Fixed::FromInt(5) / Fixed{}).Raw, INT64_MAX);
  EXPECT_EQ((Fixed::FromInt(-5) / Fixed{}).Raw, INT64_MIN);
  EXPECT_EQ((Fixed{} / Fixed{}).Raw, 0);
  EXPECT_EQ(Fixed::FromRatio(1, 60).Raw, 1092);
}

// The quotient as the 128-bit library division computes it, for comparison with the fast paths.
int64_t LibraryQuotient(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<UInt128>((static_cast<Int128>(a) * Fixed::ONE_RAW) / b));
}

TEST(Fixed, DivisionGivesTheLibraryQuotientOnBothSidesOfTheSixtyFourBitPath) {
  // 2^47 * 2^16 is 2^63, just past INT64_MAX, while -2^47 scales to INT64_MIN and still fits.
  const int64_t edge = int64_t{1} << 47;  // the largest dividends whose shift fits in 64 bits are below it
  const int64_t dividends[] = {0,    1,     -1,       65536,     -65536,    edge - 1,  -(edge - 1),
                               edge, -edge, edge + 1, -edge - 1, INT64_MAX, INT64_MIN, 123456789};
  const int64_t divisors[] = {1, -1, 2, -3, 65536, -65536, 7, 1 << 20, INT64_MAX, INT64_MIN, -77777};
  for (int64_t a : dividends) {
    for (int64_t b : divisors) {
      EXPECT_EQ((Fixed::FromRaw(a) / Fixed::FromRaw(b)).Raw, LibraryQuotient(a, b)) << a << " / " << b;
    }
  }
}

TEST(Int128Division, SixtyFourBitPathMatchesTheLibraryDivision) {
  // This value is outside the 64-bit range itself. In the list below, INT64_MIN / -1 is 2^63,
  // which 64 bits can't hold although both operands fit.
  const Int128 big = static_cast<Int128>(INT64_MAX) * 4;
  const Int128 values[] = {0,   1,   -1, 7, -7, INT64_MAX, INT64_MIN, static_cast<Int128>(INT64_MIN) + 1,
                           big, -big};
  for (Int128 a : values) {
    for (Int128 b : values) {
      if (b == 0) continue;
      EXPECT_TRUE(DivideTruncated(a, b) == a / b);
      if (b > 0) {
        Int128 floor = a / b;
        // The built-in division truncates, so a negative dividend with a remainder needs one less:
        // -1 / 7 gives 0, floored -1.
        if (a % b != 0 && a < 0) --floor;
        EXPECT_TRUE(DivideFloor(a, b) == floor);
      }
    }
  }
}

TEST(Fixed, RoundingRules) {
  // The columns differ at halves: -1.5 goes to -2 as the even neighbour, to -1 when halves go up,
  // and to -2 when floored.
  struct Case {
    int64_t raw;
    int64_t toEven, halfUp, floor;
  };
  const Case cases[] = {
      {2 * 65536 + 32768, 2, 3, 2},      // 2.5
      {3 * 65536 + 32768, 4, 4, 3},      // 3.5
      {-2 * 65536 - 32768, -2, -2, -3},  // -2.5
      {-65536 - 32768, -2, -1, -2},      // -1.5
      {65536 + 32767, 1, 1, 1},          // just below 1.5
      {-1, 0, 0, -1},
  };
  for (const auto& c : cases) {
    const Fixed v = Fixed::FromRaw(c.raw);
    EXPECT_EQ(FPMath::RoundToInt(v), c.toEven) << c.raw;
    EXPECT_EQ(FPMath::RoundHalfUpToInt(v), c.halfUp) << c.raw;
    EXPECT_EQ(v.FloorToInt(), c.floor) << c.raw;
    EXPECT_EQ(FPMath::Floor(v).Raw, c.floor * 65536) << c.raw;
  }
  EXPECT_EQ(FPMath::Ceiling(Fixed::FromRaw(65537)).Raw, 2 * 65536);
  EXPECT_EQ(FPMath::Ceiling(Fixed::FromRaw(-65537)).Raw, -65536);
}

TEST(Fixed, InterpolateMovesTowardTargetWithoutOvershoot) {
  const Fixed one = FixedConst::One;
  EXPECT_EQ(FPHelper::Interpolate(Fixed{}, one * 5, one), one);
  EXPECT_EQ(FPHelper::Interpolate(one * 5, Fixed{}, -one), one * 4);  // the step is |amount|
  // The distance is 1 and the step 3, so the result stops at the target.
  EXPECT_EQ(FPHelper::Interpolate(one * 4, one * 5, one * 3), one * 5);
  EXPECT_EQ(FPHelper::Interpolate(one, one, one), one);
}

}  // namespace
}  // namespace lattice
