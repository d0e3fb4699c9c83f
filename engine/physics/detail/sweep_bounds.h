// The broad-phase test of a sweep: whether a box moving from `start` by t * move, t in [0, limit],
// can touch a given box. Exact on whole raw units and conservative for anything inside the moving box.
#pragma once

#include <cstdint>

#include "engine/physics/aabb.h"

namespace lattice::detail {

class SweepBounds {
 public:
  SweepBounds(const Aabb2D& from, FixedVec2 translation) : start(from), move(translation) { Cover(1, 1); }

  // From now on only the sweep up to t = num / den (0 <= num <= den) counts.
  void Limit(int64_t num, int64_t den) {
    limitNum = num;
    limitDen = den;
    Cover(num, den);
  }

  // The box the sweep covers so far (it shrinks with Limit).
  const Aabb2D& Covered() const { return covered; }

  bool Touches(const Aabb2D& box) const {
    if (!covered.Overlaps(box)) return false;
    // An axis-aligned sweep fills its bounds; a diagonal one needs the slabs.
    if (move.X.Raw == 0 || move.Y.Raw == 0) return true;
    return SlabsOverlap(box);
  }

 private:
  // Coordinates stay within +-8192 units, so these 64-bit cross products cannot overflow.
  struct Ratio {
    int64_t Num;
    int64_t Den;  // > 0
    bool operator<(const Ratio& o) const { return Num * o.Den < o.Num * Den; }
  };
  static Ratio Of(int64_t num, int64_t den) { return den < 0 ? Ratio{-num, -den} : Ratio{num, den}; }

  void Cover(int64_t num, int64_t den) {
    // The end of the covered part, rounded outward.
    auto reach = [&](int64_t m) {
      const int64_t scaled = m * num;
      return scaled >= 0 ? (scaled + den - 1) / den : -((-scaled + den - 1) / den);
    };
    const FixedVec2 end{Fixed::FromRaw(reach(move.X.Raw)), Fixed::FromRaw(reach(move.Y.Raw))};
    covered = Aabb2D::Swept(start, end);
  }

  bool SlabsOverlap(const Aabb2D& box) const {
    Ratio lo{0, 1};
    Ratio hi{limitNum, limitDen};
    auto axis = [&](int64_t startMin, int64_t startMax, int64_t m, int64_t boxMin, int64_t boxMax) {
      const Ratio a = Of(boxMin - startMax, m);
      const Ratio b = Of(boxMax - startMin, m);
      const Ratio& enter = m > 0 ? a : b;
      const Ratio& exit = m > 0 ? b : a;
      if (lo < enter) lo = enter;
      if (exit < hi) hi = exit;
      return !(hi < lo);
    };
    return axis(start.Min.X.Raw, start.Max.X.Raw, move.X.Raw, box.Min.X.Raw, box.Max.X.Raw) &&
           axis(start.Min.Y.Raw, start.Max.Y.Raw, move.Y.Raw, box.Min.Y.Raw, box.Max.Y.Raw);
  }

  Aabb2D start;
  FixedVec2 move;
  Aabb2D covered;
  int64_t limitNum = 1;
  int64_t limitDen = 1;
};

}  // namespace lattice::detail
