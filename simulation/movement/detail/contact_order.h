// Ordering of a controller's contacts: nearest to a point first, ties kept in the physics order.
#pragma once

#include <algorithm>
#include <array>
#include <span>

#include "engine/fixed/int128.h"
#include "engine/physics/hit.h"

namespace game::detail {

// Exact squared distance in raw units.
inline lattice::UInt128 SquaredDistance(lattice::FixedVec2 a, lattice::FixedVec2 b) {
  const lattice::Int128 dx = (a - b).X.Raw;
  const lattice::Int128 dy = (a - b).Y.Raw;
  return static_cast<lattice::UInt128>(dx * dx + dy * dy);
}

// Copies up to N contacts into `sorted`, nearest to `origin` first. An insertion sort: stable, in place
// and allocation-free (std::stable_sort may allocate); the lists are short.
template <size_t N>
std::span<const lattice::Hit2D> SortByDistance(std::span<const lattice::Hit2D> hits,
                                               lattice::FixedVec2 origin,
                                               std::array<lattice::Hit2D, N>& sorted) {
  const size_t count = std::min(hits.size(), N);
  std::copy_n(hits.begin(), count, sorted.begin());
  for (size_t i = 1; i < count; ++i) {
    const lattice::Hit2D moving = sorted[i];
    const lattice::UInt128 distance = SquaredDistance(moving.Point, origin);
    size_t j = i;
    while (j > 0 && SquaredDistance(sorted[j - 1].Point, origin) > distance) {
      sorted[j] = sorted[j - 1];
      --j;
    }
    sorted[j] = moving;
  }
  return {sorted.data(), count};
}

}  // namespace game::detail
