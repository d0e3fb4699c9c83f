// Plain value types of the app platform: points and sizes in pixels (float, y down), rectangles and
// colours. The client's presentation is the only place floats are used; the simulation never sees them.
#pragma once

#include <cstdint>

namespace lattice::app {

struct Vec2 {
  float X = 0;
  float Y = 0;

  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.X + b.X, a.Y + b.Y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.X - b.X, a.Y - b.Y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.X * s, a.Y * s}; }
  friend constexpr Vec2 operator*(Vec2 a, Vec2 b) { return {a.X * b.X, a.Y * b.Y}; }
  friend constexpr bool operator==(Vec2 a, Vec2 b) = default;
};

// A rectangle in pixels: top-left corner and size.
struct Rect {
  float X = 0;
  float Y = 0;
  float W = 0;
  float H = 0;

  constexpr bool Contains(Vec2 p) const { return p.X >= X && p.Y >= Y && p.X < X + W && p.Y < Y + H; }
  constexpr Vec2 Center() const { return {X + W / 2, Y + H / 2}; }
  friend constexpr bool operator==(const Rect& a, const Rect& b) = default;
};

// 8-bit RGBA, straight (not premultiplied) alpha.
struct Color {
  uint8_t R = 255, G = 255, B = 255, A = 255;

  // 0xRRGGBB with an optional alpha.
  static constexpr Color Hex(uint32_t rgb, uint8_t alpha = 255) {
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb),
            alpha};
  }
  constexpr Color WithAlpha(uint8_t alpha) const { return {R, G, B, alpha}; }
  friend constexpr bool operator==(const Color& a, const Color& b) = default;
};

}  // namespace lattice::app
