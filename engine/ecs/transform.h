// The platform's 2D transform component.
#pragma once

#include "engine/fixed/vec.h"

namespace lattice {

struct Transform2D {
  FixedVec2 Position;  // world units
  Fixed Rotation;      // radians, counter-clockwise
};

static_assert(sizeof(Transform2D) == 24);

}  // namespace lattice
