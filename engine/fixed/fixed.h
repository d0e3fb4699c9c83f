// Fixed: the deterministic number of the simulation. A signed 64-bit raw value with 16 fractional
// bits (raw 65536 is 1.0). All arithmetic wraps on overflow (the deterministic targets build with
// -fwrapv, and products are computed on unsigned values so that wrapping is defined everywhere).
#pragma once

#include <compare>
#include <cstdint>

#include "engine/fixed/int128.h"

namespace lattice {

struct Fixed {
  int64_t Raw = 0;  // value * 65536

  static constexpr int FRACTIONAL_BITS = 16;
  static constexpr int64_t ONE_RAW = int64_t{1} << FRACTIONAL_BITS;

  static constexpr Fixed FromRaw(int64_t raw) { return Fixed{raw}; }
  static constexpr Fixed FromInt(int64_t value) { return Fixed{WrapShiftLeft(value)}; }
  // n / d rounded toward zero, for constants such as FromRatio(1, 60).
  static constexpr Fixed FromRatio(int64_t numerator, int64_t denominator) {
    return Fixed{static_cast<int64_t>((static_cast<Int128>(numerator) << FRACTIONAL_BITS) / denominator)};
  }

  // Whole part, rounding toward minus infinity.
  constexpr int64_t FloorToInt() const { return Raw >> FRACTIONAL_BITS; }

  constexpr auto operator<=>(const Fixed&) const = default;

  constexpr Fixed operator-() const { return Fixed{static_cast<int64_t>(0ULL - static_cast<uint64_t>(Raw))}; }
  constexpr Fixed operator+() const { return *this; }

  constexpr Fixed& operator+=(Fixed other) { return *this = *this + other; }
  constexpr Fixed& operator-=(Fixed other) { return *this = *this - other; }
  constexpr Fixed& operator*=(Fixed other) { return *this = *this * other; }
  constexpr Fixed& operator/=(Fixed other) { return *this = *this / other; }

  friend constexpr Fixed operator+(Fixed a, Fixed b) {
    return Fixed{static_cast<int64_t>(static_cast<uint64_t>(a.Raw) + static_cast<uint64_t>(b.Raw))};
  }
  friend constexpr Fixed operator-(Fixed a, Fixed b) {
    return Fixed{static_cast<int64_t>(static_cast<uint64_t>(a.Raw) - static_cast<uint64_t>(b.Raw))};
  }
  // a ⊗ b: the wrapped 64-bit raw product shifted right arithmetically by 16 (toward minus infinity).
  friend constexpr Fixed operator*(Fixed a, Fixed b) {
    const int64_t product = static_cast<int64_t>(static_cast<uint64_t>(a.Raw) * static_cast<uint64_t>(b.Raw));
    return Fixed{product >> FRACTIONAL_BITS};
  }
  // (a << 16) / b computed in 128 bits and truncated toward zero. Division by zero saturates to the
  // largest magnitude with the dividend's sign (zero over zero is zero) instead of trapping. A dividend
  // below 2^47 in magnitude keeps a << 16 within 64 bits, and the 64-bit division gives the same bits.
  friend constexpr Fixed operator/(Fixed a, Fixed b) {
    if (b.Raw == 0) {
      if (a.Raw == 0) return Fixed{0};
      return Fixed{a.Raw > 0 ? INT64_MAX : INT64_MIN};
    }
    constexpr int64_t SHIFTABLE = int64_t{1} << (63 - FRACTIONAL_BITS);
    if (a.Raw > -SHIFTABLE && a.Raw < SHIFTABLE) return Fixed{(a.Raw * ONE_RAW) / b.Raw};
    const Int128 quotient = (static_cast<Int128>(a.Raw) * ONE_RAW) / b.Raw;
    return Fixed{static_cast<int64_t>(static_cast<UInt128>(quotient))};
  }

  // Scaling by a whole number is exact (wrapping).
  friend constexpr Fixed operator*(Fixed a, int64_t n) {
    return Fixed{static_cast<int64_t>(static_cast<uint64_t>(a.Raw) * static_cast<uint64_t>(n))};
  }
  friend constexpr Fixed operator*(int64_t n, Fixed a) { return a * n; }
  // Division by a whole number truncates toward zero.
  friend constexpr Fixed operator/(Fixed a, int64_t n) { return n == 0 ? a / Fixed{0} : Fixed{a.Raw / n}; }

  friend constexpr Fixed operator>>(Fixed a, int shift) { return Fixed{a.Raw >> shift}; }
  friend constexpr Fixed operator<<(Fixed a, int shift) {
    return Fixed{static_cast<int64_t>(static_cast<uint64_t>(a.Raw) << shift)};
  }

 private:
  static constexpr int64_t WrapShiftLeft(int64_t value) {
    return static_cast<int64_t>(static_cast<uint64_t>(value) << FRACTIONAL_BITS);
  }
};

static_assert(sizeof(Fixed) == 8);

// Named raw constants; the exact raw values matter to the rules.
namespace FixedConst {
inline constexpr Fixed Zero = Fixed::FromRaw(0);
inline constexpr Fixed One = Fixed::FromRaw(65536);
inline constexpr Fixed Half = Fixed::FromRaw(32768);
inline constexpr Fixed MinusOne = Fixed::FromRaw(-65536);
inline constexpr Fixed Epsilon = Fixed::FromRaw(1);
inline constexpr Fixed MaxValue = Fixed::FromRaw(INT64_MAX);
inline constexpr Fixed MinValue = Fixed::FromRaw(INT64_MIN);
inline constexpr Fixed Pi = Fixed::FromRaw(205887);        // 3.14159...
inline constexpr Fixed PiHalf = Fixed::FromRaw(102944);    // pi / 2
inline constexpr Fixed PiTimes2 = Fixed::FromRaw(411775);  // 2 pi
inline constexpr Fixed Deg2Rad = Fixed::FromRaw(1144);     // pi / 180
inline constexpr Fixed Rad2Deg = Fixed::FromRaw(3754936);  // 180 / pi
inline constexpr Fixed Deg360 = Fixed::FromRaw(23592960);  // 360.0
}  // namespace FixedConst

}  // namespace lattice
