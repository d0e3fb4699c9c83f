// EntityHandle: index plus version. The null handle (0, 0) refers to nothing; live entities have a
// version of at least 1, and destroying an entity bumps its version so stale handles stop matching.
#pragma once

#include <cstdint>

namespace lattice {

struct EntityHandle {
  int32_t Index = 0;
  int32_t Version = 0;

  constexpr bool IsNull() const { return Version == 0; }
  constexpr bool operator==(const EntityHandle&) const = default;
  constexpr auto operator<=>(const EntityHandle&) const = default;
  static constexpr EntityHandle Null() { return {}; }
};

static_assert(sizeof(EntityHandle) == 8);

}  // namespace lattice
