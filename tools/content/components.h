// The components an entity (of a prototype or a map) may be authored with, read from an object of
// component name -> fields. Components that exist only at run time are refused with a reason.
#pragma once

#include <vector>

#include "engine/ecs/map_asset.h"
#include "engine/physics/shape.h"
#include "tools/content/content_reader.h"

namespace content {

// Reads `components` into the entity's component list, ordered by kind.
bool ReadComponents(const Place& place, const JsonValue& components,
                    std::vector<lattice::ComponentData>& out);

// A collision shape: {"Box": [halfWidth, halfHeight]}, {"Circle": radius}, {"Polygon": [[x, y], ...]}
// (convex, any winding) or {"Segment": [[x, y], [x, y]]}, checked for use.
bool ReadShape(const Place& place, std::string_view field, const JsonValue& value, lattice::Shape2D& out);

}  // namespace content
