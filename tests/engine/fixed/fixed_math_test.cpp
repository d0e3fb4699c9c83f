/*
 * Checks the fixed-point math functions against exact raw values at known points and against long
 * double results over wide ranges. Raw values count steps of 1/65536, so 65536 is 1.0. The sine,
 * cosine and arc cosine sweeps keep the largest error seen and judge it once at the end, while the
 * square root must hit the nearest raw value exactly.
 */
#include "engine/fixed/fixed_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lattice {
namespace {

// Reference values use long double; only tests and benchmarks may.
int64_t Nearest(long double v) {
  return static_cast<int64_t>(std::llround(v));
}
// Compares with the exact result already rounded to a raw unit, so an error of 1 means the
// neighbouring representable value.
int64_t RawError(Fixed got, long double exact) {
  return std::llabs(got.Raw - Nearest(exact * 65536.0L));
}

TEST(FixedMath, TrigAnchors) {
  EXPECT_EQ(FPMath::Acos(Fixed{}).Raw, 102944);
  EXPECT_EQ(FPMath::Acos(FixedConst::MinusOne).Raw, 205887);
  EXPECT_EQ(FPMath::Acos(FixedConst::One).Raw, 0);
  EXPECT_EQ(FPMath::Acos(FixedConst::Half).Raw, 68629);
  EXPECT_EQ(FPMath::Acos(-FixedConst::Half).Raw, 137258);
  EXPECT_EQ(FPMath::Acos(Fixed::FromInt(3)).Raw, 0) << "clamped to 1";
  EXPECT_EQ(FPMath::Sin(Fixed{}).Raw, 0);
  EXPECT_EQ(FPMath::Cos(Fixed{}).Raw, 65536);
  EXPECT_EQ(FPMath::Sin(FixedConst::PiHalf).Raw, 65536);
  EXPECT_EQ(FPMath::Cos(FixedConst::Pi).Raw, -65536);
  EXPECT_EQ(FPMath::Sin(-FixedConst::PiHalf).Raw, -65536);
}

TEST(FixedMath, SineAndCosineWithinOneRawUnitOverManyTurns) {
  int64_t worst = 0;
  // Step 97 shares no factor with 65536, so the samples fall on varying fractions across about six
  // turns to each side.
  for (int64_t raw = -40 * 65536; raw <= 40 * 65536; raw += 97) {
    const long double x = static_cast<long double>(raw) / 65536.0L;
    worst = std::max(worst, RawError(FPMath::Sin(Fixed::FromRaw(raw)), std::sin(x)));
    worst = std::max(worst, RawError(FPMath::Cos(Fixed::FromRaw(raw)), std::cos(x)));
  }
  EXPECT_LE(worst, 1);
}

TEST(FixedMath, AcosWithinOneRawUnitEverywhere) {
  int64_t worst = 0;
  for (int64_t raw = -65536; raw <= 65536; ++raw) {
    worst = std::max(worst, RawError(FPMath::Acos(Fixed::FromRaw(raw)), std::acos(raw / 65536.0L)));
  }
  EXPECT_LE(worst, 1);
}

TEST(FixedMath, SqrtIsRoundedToTheNearestRawUnit) {
  EXPECT_EQ(FPMath::Sqrt(Fixed::FromInt(4)).Raw, 2 * 65536);
  EXPECT_EQ(FPMath::Sqrt(Fixed::FromInt(2)).Raw, 92682);
  EXPECT_EQ(FPMath::Sqrt(Fixed::FromRaw(1)).Raw, 256);
  EXPECT_EQ(FPMath::Sqrt(Fixed::FromInt(-4)).Raw, 0);
  EXPECT_EQ(FPMath::Sqrt(FixedConst::MaxValue).Raw,
            Nearest(std::sqrt(static_cast<long double>(INT64_MAX) * 65536)));
  // The root of raw / 65536, scaled by 65536 again, is sqrt(raw * 65536); raw 1 gives 256. Roughly
  // tripling the value covers small and large magnitudes in few steps.
  for (int64_t raw = 1; raw < (int64_t{1} << 44); raw = raw * 3 + 7) {
    const long double exact = std::sqrt(static_cast<long double>(raw) * 65536.0L);
    EXPECT_EQ(FPMath::Sqrt(Fixed::FromRaw(raw)).Raw, Nearest(exact)) << raw;
  }
}

TEST(FixedMath, TangentAndConversions) {
  EXPECT_LE(RawError(FPMath::Tan(Fixed::FromRaw(51472)), std::tan(51472 / 65536.0L)), 2);  // ~pi/4
  // The expected values follow the rounded factors, not the ideal angle: 180 * 1144 is 205920, 33
  // raw units above the raw value of pi.
  EXPECT_EQ(FPMath::RadiansToDegrees(FixedConst::Pi).Raw, (205887LL * 3754936) >> 16);
  EXPECT_EQ(FPMath::DegreesToRadians(Fixed::FromInt(180)).Raw, 180 * 1144);
}

TEST(FixedMath, VectorHelpers) {
  const FixedVec2 v{Fixed::FromInt(3), Fixed::FromInt(4)};
  EXPECT_EQ(FPMath::Magnitude(v), Fixed::FromInt(5));
  const FixedVec2 n = FPMath::Normalize(v);
  EXPECT_EQ(n.X.Raw, 39321);  // 0.6 truncated
  EXPECT_EQ(n.Y.Raw, 52428);  // 0.8 truncated
  // Zero has no direction and stays zero. The one-unit vector after it is the hard case, since 1 *
  // 1 shifted right by 16 bits is 0 and a plain squared length would vanish.
  EXPECT_EQ(FPMath::Normalize(FixedVec2{}), FixedVec2{});
  // A vector of one raw unit still normalises to a unit vector.
  EXPECT_EQ(FPMath::Normalize(FixedVec2{Fixed::FromRaw(1), Fixed{}}), FixedVec2::Right());

  const FixedVec2 left = FPMath::Rotate(FixedVec2::Up(), FixedConst::PiHalf);
  EXPECT_EQ(left.X.Raw, -65536);
  EXPECT_LE(std::llabs(left.Y.Raw), 1);

  EXPECT_EQ(FPMath::RadiansBetween(FixedVec2::Up(), FixedVec2::Right()).Raw, 102944);
  EXPECT_EQ(FPMath::RadiansBetween(FixedVec2::Up(), -FixedVec2::Up()).Raw, 205887);
  EXPECT_EQ(FPMath::Distance(FixedVec2{}, v), Fixed::FromInt(5));
}

}  // namespace
}  // namespace lattice
