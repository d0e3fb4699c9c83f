// Axis-aligned bounding boxes for the broad phase.
#pragma once

#include "engine/fixed/fixed_math.h"
#include "engine/fixed/vec.h"

namespace lattice {

struct Aabb2D {
  FixedVec2 Min;  // units
  FixedVec2 Max;  // units

  // Closed boxes: touching counts as overlapping, as it does for shapes.
  constexpr bool Overlaps(const Aabb2D& other) const {
    return Min.X <= other.Max.X && other.Min.X <= Max.X && Min.Y <= other.Max.Y && other.Min.Y <= Max.Y;
  }
  constexpr bool Contains(const Aabb2D& other) const {
    return Min.X <= other.Min.X && Min.Y <= other.Min.Y && other.Max.X <= Max.X && other.Max.Y <= Max.Y;
  }
  static constexpr Aabb2D Union(const Aabb2D& a, const Aabb2D& b) {
    return {{FPMath::Min(a.Min.X, b.Min.X), FPMath::Min(a.Min.Y, b.Min.Y)},
            {FPMath::Max(a.Max.X, b.Max.X), FPMath::Max(a.Max.Y, b.Max.Y)}};
  }
  // The box swept along a translation.
  static constexpr Aabb2D Swept(const Aabb2D& a, FixedVec2 translation) {
    const Aabb2D moved{a.Min + translation, a.Max + translation};
    return Union(a, moved);
  }
  constexpr bool operator==(const Aabb2D&) const = default;
};

}  // namespace lattice
