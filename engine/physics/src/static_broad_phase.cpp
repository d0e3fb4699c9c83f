/*
 * Turns a map's static colliders into a bounding-volume tree stored in flat arrays. Build
 * validates the whole input first, then computes world shapes, lets BuildNode sort the index list
 * while it creates nodes, and finally packs the leaves in that sorted order. Nodes refer to ranges
 * of the index list, and the leaves array is parallel to it, so both must come from the same
 * build.
 */
#include "engine/physics/static_broad_phase.h"

#include <algorithm>

namespace lattice {

// Old contents are dropped before validation, so a failed build leaves an empty tree and not the
// previous one.
StaticBuildResult StaticBroadPhase2D::Build(std::span<const StaticCollider2D> input) {
  colliders.clear();
  shapes.clear();
  items.clear();
  leaves.clear();
  nodes.clear();
  for (size_t i = 0; i < input.size(); ++i) {
    StaticBuildResult result;
    result.Error = ValidateShape(input[i].Shape);
    result.LayerOutOfRange = input[i].Layer < 0 || input[i].Layer >= MAX_COLLISION_LAYERS;
    if (result.Error != ShapeError::None || result.LayerOutOfRange) {
      result.InvalidIndex = static_cast<int32_t>(i);
      return result;
    }
  }
  colliders.assign(input.begin(), input.end());
  shapes.reserve(colliders.size());
  for (const StaticCollider2D& collider : colliders) {
    shapes.push_back(
        detail::MakeWorldShape(collider.Shape, collider.Transform.Position, collider.Transform.Rotation));
  }
  // BuildNode reads the first item of its range, so it cannot run on an empty one. With no nodes,
  // Visit returns at once.
  if (colliders.empty()) return {};
  items.resize(colliders.size());
  for (size_t i = 0; i < items.size(); ++i)
    items[i] = static_cast<int32_t>(i);
  // Each split leaves both halves non-empty, so n colliders need at most 2n - 1 nodes. Five
  // colliders split into 2 and 3, then the 3 into 1 and 2, giving five nodes.
  nodes.reserve(2 * colliders.size());
  nodes.push_back({});
  BuildNode(0, 0, static_cast<int32_t>(items.size()), 1);
  // Leaves can be packed only now, since BuildNode reorders items down to the last split.
  leaves.reserve(items.size());
  for (const int32_t index : items) {
    const StaticCollider2D& collider = colliders[static_cast<size_t>(index)];
    leaves.push_back(
        {shapes[static_cast<size_t>(index)].Bounds, index, collider.Layer, collider.IsTrigger ? 1 : 0});
  }
  return {};
}

// Median split on the wider axis of the centres; equal centres keep index order, so the tree is the
// same on every machine.
void StaticBroadPhase2D::BuildNode(int32_t node, int32_t begin, int32_t end, int depth) {
  Aabb2D bounds = shapes[static_cast<size_t>(items[static_cast<size_t>(begin)])].Bounds;
  Aabb2D centers{bounds.Min + bounds.Max, bounds.Min + bounds.Max};  // doubled centres, exact
  for (int32_t i = begin + 1; i < end; ++i) {
    const Aabb2D& b = shapes[static_cast<size_t>(items[static_cast<size_t>(i)])].Bounds;
    bounds = Aabb2D::Union(bounds, b);
    const FixedVec2 c = b.Min + b.Max;
    centers = Aabb2D::Union(centers, {c, c});
  }
  nodes[static_cast<size_t>(node)].Bounds = bounds;
  // The depth limit keeps the traversal stack bounded; a tree this deep needs about 2^60 colliders.
  if (end - begin <= LEAF_SIZE || depth >= MAX_DEPTH / 2) {
    nodes[static_cast<size_t>(node)].Start = begin;
    nodes[static_cast<size_t>(node)].Count = end - begin;
    return;
  }
  const bool splitX = (centers.Max.X - centers.Min.X) >= (centers.Max.Y - centers.Min.Y);
  auto key = [&](int32_t index) {
    const Aabb2D& b = shapes[static_cast<size_t>(index)].Bounds;
    return splitX ? (b.Min.X + b.Max.X) : (b.Min.Y + b.Max.Y);
  };
  const int32_t middle = begin + (end - begin) / 2;
  std::sort(items.begin() + begin, items.begin() + end, [&](int32_t a, int32_t b) {
    const Fixed ka = key(a), kb = key(b);
    // std::sort is not stable, so the index has to break ties between equal centres.
    return ka < kb || (ka == kb && a < b);
  });
  // Siblings sit next to each other, so a node stores just the first child's index. Nodes are
  // addressed by index throughout because push_back may move the array.
  const int32_t children = static_cast<int32_t>(nodes.size());
  nodes.push_back({});
  nodes.push_back({});
  nodes[static_cast<size_t>(node)].Start = children;
  nodes[static_cast<size_t>(node)].Count = 0;
  BuildNode(children, begin, middle, depth + 1);
  BuildNode(children + 1, middle, end, depth + 1);
}

}  // namespace lattice
