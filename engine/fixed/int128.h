// 128-bit integers for exact intermediate products. GCC and Clang provide them as an extension.
#pragma once

#include <cstdint>

namespace lattice {
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// Whether a 64-bit division gives the same quotient and remainder as the 128-bit one: both operands
// fit, and the dividend is not INT64_MIN (whose quotient by -1 does not fit).
constexpr bool FitsDivision64(Int128 a, Int128 b) {
  return a > INT64_MIN && a <= INT64_MAX && b >= INT64_MIN && b <= INT64_MAX;
}

// a / b truncated toward zero (b != 0). Both widths truncate, so taking the machine's 64-bit division
// where the operands allow it gives the same bits as the library's 128-bit division, many times faster.
constexpr Int128 DivideTruncated(Int128 a, Int128 b) {
  if (FitsDivision64(a, b)) return static_cast<int64_t>(a) / static_cast<int64_t>(b);
  return a / b;
}

// Floor of a / b for b > 0.
constexpr Int128 DivideFloor(Int128 a, Int128 b) {
  if (FitsDivision64(a, b)) {
    const int64_t x = static_cast<int64_t>(a);
    const int64_t y = static_cast<int64_t>(b);
    const int64_t q = x / y;
    return (x % y != 0 && x < 0) ? q - 1 : q;
  }
  Int128 q = a / b;
  if ((a % b) != 0 && a < 0) --q;
  return q;
}
}  // namespace lattice
