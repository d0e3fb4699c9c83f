// FixedVec2 and FixedVec3: pairs and triples of Fixed with component-wise arithmetic.
#pragma once

#include "engine/fixed/fixed.h"

namespace lattice {

// Components inherit the rules of Fixed: sums and products wrap, and products round toward minus
// infinity.
struct FixedVec2 {
  Fixed X;
  Fixed Y;

  // Compares raw values exactly, with no tolerance for rounding differences.
  constexpr bool operator==(const FixedVec2&) const = default;
  constexpr FixedVec2 operator-() const { return {-X, -Y}; }
  constexpr FixedVec2& operator+=(FixedVec2 o) { return *this = *this + o; }
  constexpr FixedVec2& operator-=(FixedVec2 o) { return *this = *this - o; }
  constexpr FixedVec2& operator*=(Fixed s) { return *this = *this * s; }

  friend constexpr FixedVec2 operator+(FixedVec2 a, FixedVec2 b) { return {a.X + b.X, a.Y + b.Y}; }
  friend constexpr FixedVec2 operator-(FixedVec2 a, FixedVec2 b) { return {a.X - b.X, a.Y - b.Y}; }
  friend constexpr FixedVec2 operator*(FixedVec2 v, Fixed s) { return {v.X * s, v.Y * s}; }
  friend constexpr FixedVec2 operator*(Fixed s, FixedVec2 v) { return {v.X * s, v.Y * s}; }
  // A zero divisor saturates each component by its own sign, so (3, 0) / 0 gives (MaxValue, 0).
  friend constexpr FixedVec2 operator/(FixedVec2 v, Fixed s) { return {v.X / s, v.Y / s}; }

  static constexpr FixedVec2 Zero() { return {}; }
  static constexpr FixedVec2 Up() { return {Fixed{}, FixedConst::One}; }
  static constexpr FixedVec2 Right() { return {FixedConst::One, Fixed{}}; }

  // Each product is shifted down before the sum, so rounding happens once per component.
  static constexpr Fixed Dot(FixedVec2 a, FixedVec2 b) { return a.X * b.X + a.Y * b.Y; }
  // z of the 3D cross product: a.X * b.Y - a.Y * b.X.
  static constexpr Fixed Cross(FixedVec2 a, FixedVec2 b) { return a.X * b.Y - a.Y * b.X; }
  // Wraps once a square reaches 2^31: a component of 46341 already turns negative. Raw components
  // below 256 square to 0. FPMath::Magnitude avoids both by squaring in 128 bits.
  constexpr Fixed SqrMagnitude() const { return X * X + Y * Y; }
};

struct FixedVec3 {
  Fixed X;
  Fixed Y;
  Fixed Z;

  constexpr bool operator==(const FixedVec3&) const = default;
  constexpr FixedVec3 operator-() const { return {-X, -Y, -Z}; }
  friend constexpr FixedVec3 operator+(FixedVec3 a, FixedVec3 b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
  friend constexpr FixedVec3 operator-(FixedVec3 a, FixedVec3 b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
  friend constexpr FixedVec3 operator*(FixedVec3 v, Fixed s) { return {v.X * s, v.Y * s, v.Z * s}; }
  static constexpr Fixed Dot(FixedVec3 a, FixedVec3 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
  // Operand order sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping them gives
  // (0, 0, -1).
  static constexpr FixedVec3 Cross(FixedVec3 a, FixedVec3 b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
  }
  constexpr FixedVec2 XY() const { return {X, Y}; }
};

// Holds the vectors to their bare 8-byte components, with no padding between or after them.
static_assert(sizeof(FixedVec2) == 16 && sizeof(FixedVec3) == 24);

}  // namespace lattice
