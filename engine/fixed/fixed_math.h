// Deterministic fixed-point functions shared by every peer: roots, trigonometry, rounding and the
// vector helpers built on them. Table-driven; the tables are generated offline (detail/trig_tables.inc).
#pragma once

#include "engine/fixed/fixed.h"
#include "engine/fixed/int128.h"
#include "engine/fixed/vec.h"

namespace lattice::FPMath {

constexpr Fixed Abs(Fixed v) {
  return v.Raw < 0 ? -v : v;
}
constexpr Fixed Min(Fixed a, Fixed b) {
  return a < b ? a : b;
}
constexpr Fixed Max(Fixed a, Fixed b) {
  return a > b ? a : b;
}
constexpr Fixed Clamp(Fixed v, Fixed lo, Fixed hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
constexpr Fixed Clamp01(Fixed v) {
  return Clamp(v, FixedConst::Zero, FixedConst::One);
}
// -1, 0 or +1 as a Fixed.
constexpr Fixed Sign(Fixed v) {
  return v.Raw > 0 ? FixedConst::One : (v.Raw < 0 ? FixedConst::MinusOne : Fixed{});
}

// Rounding to whole numbers.
constexpr Fixed Floor(Fixed v) {
  return Fixed::FromRaw(v.Raw & ~(Fixed::ONE_RAW - 1));
}
constexpr Fixed Ceiling(Fixed v) {
  return Floor(v + Fixed::FromRaw(Fixed::ONE_RAW - 1));
}
// Nearest whole number, halves toward plus infinity: (raw >> 16) + bit 15 of raw.
constexpr int64_t RoundHalfUpToInt(Fixed v) {
  return (v.Raw >> 16) + ((v.Raw >> 15) & 1);
}
// Nearest whole number, halves to the even neighbour.
constexpr int64_t RoundToInt(Fixed v) {
  const int64_t floor = v.Raw >> 16;
  const int64_t fraction = v.Raw & 0xFFFF;
  if (fraction > 0x8000 || (fraction == 0x8000 && (floor & 1) != 0)) return floor + 1;
  return floor;
}
constexpr Fixed Round(Fixed v) {
  return Fixed::FromInt(RoundToInt(v));
}

// Square root rounded to the nearest raw unit; negative inputs give 0.
Fixed Sqrt(Fixed v);
// The nearest integer to the square root of a 128-bit integer (exact).
uint64_t RoundedIntegerSqrt(UInt128 n);
// Trigonometry on radians. Sine and cosine are within 1 raw unit of the exact value.
Fixed Sin(Fixed radians);
Fixed Cos(Fixed radians);
void SinCos(Fixed radians, Fixed& sine, Fixed& cosine);
// Tangent as Sin / Cos (saturates at the poles).
Fixed Tan(Fixed radians);
// Arc cosine in radians, input clamped to [-1, 1]; within 1 raw unit, exact at 0, +-1/2 and +-1.
Fixed Acos(Fixed v);

constexpr Fixed DegreesToRadians(Fixed degrees) {
  return degrees * FixedConst::Deg2Rad;
}
constexpr Fixed RadiansToDegrees(Fixed radians) {
  return radians * FixedConst::Rad2Deg;
}

// Moves current toward target by at most |amount|, never overshooting.
constexpr Fixed MoveTowards(Fixed current, Fixed target, Fixed amount) {
  const Fixed step = Abs(amount);
  if (current < target) return Min(current + step, target);
  if (current > target) return Max(current - step, target);
  return current;
}

// Vector helpers.
Fixed Magnitude(FixedVec2 v);                  // exact to the nearest raw unit (computed on 128-bit squares)
FixedVec2 Normalize(FixedVec2 v);              // zero stays zero
FixedVec2 Rotate(FixedVec2 v, Fixed radians);  // counter-clockwise: (x cos - y sin, x sin + y cos)
Fixed RadiansBetween(FixedVec2 a,
                     FixedVec2 b);  // unsigned, acos of the clamped dot of the normalised vectors
Fixed DegreesBetween(FixedVec2 a, FixedVec2 b);
Fixed Distance(FixedVec2 a, FixedVec2 b);

}  // namespace lattice::FPMath

namespace lattice {
// The move-toward rule the movement code names FPHelper.Interpolate.
struct FPHelper {
  static constexpr Fixed Interpolate(Fixed current, Fixed target, Fixed amount) {
    return FPMath::MoveTowards(current, target, amount);
  }
};
}  // namespace lattice
