#include "engine/fixed/fixed_math.h"

#include <bit>

namespace lattice::FPMath {
namespace {

#include "engine/fixed/detail/trig_tables.inc"

constexpr int SIN_INDEX_BITS = 10;  // 1024 entries per quarter turn
constexpr int QUARTER_BITS = 30;    // phase units per quarter turn: 2^30
constexpr int SIN_FRACTION_BITS = QUARTER_BITS - SIN_INDEX_BITS;
constexpr int SIN_TABLE_SHIFT = 30;  // table values are sin * 2^30

// Radians (raw) to a phase in 2^-32 turns: phase = raw * 2^32 / (2 pi * 2^16), with the constant
// 2^48 / (2 pi) = 44798133900177.02 held in 128 bits and the product shifted back by 32.
constexpr UInt128 PHASE_PER_RAW_Q32 = 44798133900177ULL;

uint32_t PhaseOf(Fixed radians) {
  const Int128 scaled = static_cast<Int128>(radians.Raw) * static_cast<Int128>(PHASE_PER_RAW_Q32);
  // Arithmetic shift, then keep the low 32 bits: whole turns fall away.
  return static_cast<uint32_t>(static_cast<UInt128>(scaled >> 32));
}

// sin of a phase inside the first quarter, 0 <= x <= 2^30, as value * 2^30.
int64_t QuarterSine(uint32_t x) {
  const uint32_t index = x >> SIN_FRACTION_BITS;
  const int64_t fraction = x & ((1u << SIN_FRACTION_BITS) - 1);
  const int64_t a = kSinQuadrant[index];
  const int64_t b = kSinQuadrant[index + 1];
  return a + (((b - a) * fraction) >> SIN_FRACTION_BITS);
}

Fixed SineOfPhase(uint32_t phase) {
  const uint32_t quadrant = phase >> QUARTER_BITS;
  const uint32_t within = phase & ((1u << QUARTER_BITS) - 1);
  const uint32_t x = (quadrant & 1) ? (1u << QUARTER_BITS) - within : within;
  int64_t value = QuarterSine(x);
  if (quadrant >= 2) value = -value;
  constexpr int DOWN = SIN_TABLE_SHIFT - Fixed::FRACTIONAL_BITS;
  return Fixed::FromRaw((value + (int64_t{1} << (DOWN - 1))) >> DOWN);
}

// Floor of the square root of a 128-bit value, digit by digit.
uint64_t FloorSqrt(UInt128 n) {
  if (n == 0) return 0;
  const uint64_t high = static_cast<uint64_t>(n >> 64);
  if (high == 0) {
    uint64_t value = static_cast<uint64_t>(n);
    uint64_t result = 0;
    uint64_t bit = uint64_t{1} << ((63 - std::countl_zero(value)) & ~1);
    while (bit != 0) {
      if (value >= result + bit) {
        value -= result + bit;
        result = (result >> 1) + bit;
      } else {
        result >>= 1;
      }
      bit >>= 2;
    }
    return result;
  }
  UInt128 value = n;
  UInt128 result = 0;
  UInt128 bit = static_cast<UInt128>(1) << ((127 - std::countl_zero(high)) & ~1);
  while (bit != 0) {
    if (value >= result + bit) {
      value -= result + bit;
      result = (result >> 1) + bit;
    } else {
      result >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<uint64_t>(result);
}

}  // namespace

// Nearest integer square root: r or r + 1 where r = floor(sqrt(n)).
uint64_t RoundedIntegerSqrt(UInt128 n) {
  const uint64_t r = FloorSqrt(n);
  const UInt128 square = static_cast<UInt128>(r) * r;
  return (n - square > r) ? r + 1 : r;
}

Fixed Sqrt(Fixed v) {
  if (v.Raw <= 0) return Fixed{};
  const UInt128 scaled = static_cast<UInt128>(static_cast<uint64_t>(v.Raw)) << 16;
  return Fixed::FromRaw(static_cast<int64_t>(RoundedIntegerSqrt(scaled)));
}

Fixed Sin(Fixed radians) {
  return SineOfPhase(PhaseOf(radians));
}

Fixed Cos(Fixed radians) {
  return SineOfPhase(PhaseOf(radians) + (1u << QUARTER_BITS));
}

void SinCos(Fixed radians, Fixed& sine, Fixed& cosine) {
  const uint32_t phase = PhaseOf(radians);
  sine = SineOfPhase(phase);
  cosine = SineOfPhase(phase + (1u << QUARTER_BITS));
}

Fixed Tan(Fixed radians) {
  Fixed sine, cosine;
  SinCos(radians, sine, cosine);
  return sine / cosine;
}

Fixed Acos(Fixed v) {
  const int64_t raw = Clamp(v, FixedConst::MinusOne, FixedConst::One).Raw;
  if (raw >= 0) return Fixed::FromRaw(kAcos[raw]);
  return FixedConst::Pi - Fixed::FromRaw(kAcos[-raw]);
}

Fixed Magnitude(FixedVec2 v) {
  const Int128 x = v.X.Raw;
  const Int128 y = v.Y.Raw;
  return Fixed::FromRaw(static_cast<int64_t>(RoundedIntegerSqrt(static_cast<UInt128>(x * x + y * y))));
}

FixedVec2 Normalize(FixedVec2 v) {
  const Fixed length = Magnitude(v);
  if (length.Raw == 0) return {};
  return {v.X / length, v.Y / length};
}

FixedVec2 Rotate(FixedVec2 v, Fixed radians) {
  Fixed sine, cosine;
  SinCos(radians, sine, cosine);
  return {v.X * cosine - v.Y * sine, v.X * sine + v.Y * cosine};
}

Fixed RadiansBetween(FixedVec2 a, FixedVec2 b) {
  const Fixed dot = FixedVec2::Dot(Normalize(a), Normalize(b));
  return Acos(Clamp(dot, FixedConst::MinusOne, FixedConst::One));
}

Fixed DegreesBetween(FixedVec2 a, FixedVec2 b) {
  return RadiansToDegrees(RadiansBetween(a, b));
}

Fixed Distance(FixedVec2 a, FixedVec2 b) {
  return Magnitude(a - b);
}

}  // namespace lattice::FPMath
