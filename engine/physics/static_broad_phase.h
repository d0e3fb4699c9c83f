// The broad phase over a map's static colliders: a bounding-volume tree built once when the map is
// loaded and only read afterwards, so every peer and every frame shares one copy.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/physics/aabb.h"
#include "engine/physics/collider.h"
#include "engine/physics/detail/world_shape.h"

namespace lattice {

struct StaticBuildResult {
  int32_t InvalidIndex = -1;  // first collider whose shape or layer is invalid, -1 when all are valid
  ShapeError Error = ShapeError::None;
  bool LayerOutOfRange = false;

  bool Ok() const { return InvalidIndex < 0; }
};

class StaticBroadPhase2D {
 public:
  static constexpr int LEAF_SIZE = 2;
  static constexpr int MAX_DEPTH = 64;

  // Builds the tree over `colliders` (their order gives the static collider indexes). On an invalid
  // collider nothing is kept and the result names it.
  StaticBuildResult Build(std::span<const StaticCollider2D> colliders);

  int32_t Count() const { return static_cast<int32_t>(colliders.size()); }
  const StaticCollider2D& Collider(int32_t index) const { return colliders[static_cast<size_t>(index)]; }
  const detail::WorldShape& WorldShapeOf(int32_t index) const { return shapes[static_cast<size_t>(index)]; }

  // What the traversal reads of a collider, packed.
  struct Leaf {
    Aabb2D Bounds;
    int32_t Index = 0;  // static collider index
    int32_t Layer = 0;
    int32_t IsTrigger = 0;
    int32_t Reserved = 0;
  };

  // Calls visit(leaf) for every collider whose bounds pass `test(bounds)`; the test is applied to the
  // tree's nodes first, so it must hold for a node whenever it holds for something inside it.
  template <typename BoundsTest, typename Visitor>
  void Visit(BoundsTest&& test, Visitor&& visit) const {
    if (nodes.empty()) return;
    int32_t stack[MAX_DEPTH];
    int depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
      const Node& node = nodes[static_cast<size_t>(stack[--depth])];
      if (!test(node.Bounds)) continue;
      if (node.Count > 0) {
        for (int32_t i = node.Start; i < node.Start + node.Count; ++i) {
          const Leaf& leaf = leaves[static_cast<size_t>(i)];
          if (test(leaf.Bounds)) visit(leaf);
        }
      } else {
        stack[depth++] = node.Start + 1;
        stack[depth++] = node.Start;
      }
    }
  }

 private:
  struct Node {
    Aabb2D Bounds;
    int32_t Start = 0;  // leaf: first entry of `items`; inner node: index of the first of two children
    int32_t Count = 0;  // leaf: number of colliders; 0 for an inner node
  };

  void BuildNode(int32_t node, int32_t begin, int32_t end, int depth);

  std::vector<StaticCollider2D> colliders;
  std::vector<detail::WorldShape> shapes;
  std::vector<int32_t> items;  // collider indexes in tree order
  std::vector<Leaf> leaves;    // the same, with their bounds, packed for the traversal
  std::vector<Node> nodes;
};

}  // namespace lattice
