// Exact integer helpers of the narrow phase: dot and cross products of raw vectors in 128 bits (the
// result has 32 fractional bits), floor division, and non-negative fractions compared exactly.
#pragma once

#include "engine/fixed/fixed.h"
#include "engine/fixed/int128.h"
#include "engine/fixed/vec.h"

namespace lattice::detail {

// a . b on raw values: 32 fractional bits.
inline Int128 DotQ32(FixedVec2 a, FixedVec2 b) {
  return static_cast<Int128>(a.X.Raw) * b.X.Raw + static_cast<Int128>(a.Y.Raw) * b.Y.Raw;
}
inline Int128 CrossQ32(FixedVec2 a, FixedVec2 b) {
  return static_cast<Int128>(a.X.Raw) * b.Y.Raw - static_cast<Int128>(a.Y.Raw) * b.X.Raw;
}
inline Int128 ToQ32(Fixed v) {
  return static_cast<Int128>(v.Raw) * Fixed::ONE_RAW;
}
// A 32-fraction-bit value back to Fixed, rounding toward minus infinity.
inline Fixed FixedFromQ32(Int128 v) {
  return Fixed::FromRaw(static_cast<int64_t>(v >> Fixed::FRACTIONAL_BITS));
}

// Floor of a / b for b > 0.
inline Int128 FloorDiv(Int128 a, Int128 b) {
  return DivideFloor(a, b);
}

// A fraction Num / Den with Den > 0.
struct Fraction {
  Int128 Num = 0;
  Int128 Den = 1;

  static Fraction Of(Int128 num, Int128 den) { return den < 0 ? Fraction{-num, -den} : Fraction{num, den}; }
  friend bool operator<(const Fraction& a, const Fraction& b) { return a.Num * b.Den < b.Num * a.Den; }
  friend bool operator>(const Fraction& a, const Fraction& b) { return b < a; }
  friend bool operator<=(const Fraction& a, const Fraction& b) { return !(b < a); }
  bool IsNegative() const { return Num < 0; }
  bool IsAboveOne() const { return Num > Den; }
  // value * fraction, truncated toward zero.
  int64_t ScaleTruncated(int64_t value) const {
    return static_cast<int64_t>(DivideTruncated(static_cast<Int128>(value) * Num, Den));
  }
  int64_t ScaleFloor(int64_t value) const {
    return static_cast<int64_t>(FloorDiv(static_cast<Int128>(value) * Num, Den));
  }
};

}  // namespace lattice::detail
