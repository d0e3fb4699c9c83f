// Debug drawing hooks. Physics code and the controllers draw through a DebugDraw2D; nothing is built or
// sent unless a listener (a view-side viewer) is attached, so an unset hook costs one pointer test.
// The listener receives Fixed coordinates and converts them for display on its own side.
#pragma once

#include <cstdint>
#include <span>

#include "engine/ecs/transform.h"
#include "engine/fixed/vec.h"
#include "engine/physics/shape.h"

namespace lattice {

struct DebugColor {
  uint8_t R = 255;
  uint8_t G = 255;
  uint8_t B = 255;
  uint8_t A = 255;

  constexpr bool operator==(const DebugColor&) const = default;
};

namespace DebugColors {
inline constexpr DebugColor White{255, 255, 255, 255};
inline constexpr DebugColor Red{230, 40, 40, 255};
inline constexpr DebugColor Green{40, 200, 60, 255};
inline constexpr DebugColor Blue{50, 110, 240, 255};
inline constexpr DebugColor Yellow{240, 220, 40, 255};
inline constexpr DebugColor Cyan{40, 220, 230, 255};
inline constexpr DebugColor Magenta{220, 60, 220, 255};
}  // namespace DebugColors

class DebugDrawListener {
 public:
  virtual ~DebugDrawListener() = default;
  virtual void Line(FixedVec2 from, FixedVec2 to, DebugColor color) = 0;
  virtual void Circle(FixedVec2 center, Fixed radius, DebugColor color) = 0;
  // A closed outline, counter-clockwise.
  virtual void Polygon(std::span<const FixedVec2> points, DebugColor color) = 0;
};

class DebugDraw2D {
 public:
  void SetListener(DebugDrawListener* viewer) { listener = viewer; }
  bool IsActive() const { return listener != nullptr; }

  void Line(FixedVec2 from, FixedVec2 to, DebugColor color) const {
    if (listener != nullptr) listener->Line(from, to, color);
  }
  // A line from `from` along `direction` (not normalised).
  void Ray(FixedVec2 from, FixedVec2 direction, DebugColor color) const {
    if (listener != nullptr) listener->Line(from, from + direction, color);
  }
  void Circle(FixedVec2 center, Fixed radius, DebugColor color) const {
    if (listener != nullptr) listener->Circle(center, radius, color);
  }
  // An unrotated rectangle of the given full size centred at `center`.
  void Rectangle(FixedVec2 center, FixedVec2 size, DebugColor color) const {
    if (listener != nullptr) DrawRectangle(center, size, color);
  }
  // A shape placed with its centre at pose.Position and turned by pose.Rotation.
  void Shape(const Shape2D& shape, const Transform2D& pose, DebugColor color) const {
    if (listener != nullptr) DrawShape(shape, pose, color);
  }

 private:
  void DrawRectangle(FixedVec2 center, FixedVec2 size, DebugColor color) const;
  void DrawShape(const Shape2D& shape, const Transform2D& pose, DebugColor color) const;

  DebugDrawListener* listener = nullptr;
};

}  // namespace lattice
