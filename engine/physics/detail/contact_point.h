// The contact point of two touching or overlapping hulls (polygons, boxes, segments, points).
#pragma once

#include "engine/physics/detail/world_shape.h"

namespace lattice::detail {

// `reference` owns face `face`, the axis of least penetration; `incident` is the other hull. The
// incident edge most opposed to that face is clipped to the face's span; the point is the middle of its
// ends that reach the face (a single corner when only one does), on the surface of the other collider
// (`referenceIsOther` tells which of the two that is).
FixedVec2 HullContactPoint(const WorldShape& reference, int face, const WorldShape& incident,
                           bool referenceIsOther);

}  // namespace lattice::detail
