// A small builder of physics scenes for the tests: static colliders, entity colliders and helpers that
// turn decimal literals into exact Fixed values.
#pragma once

#include <cmath>
#include <vector>

#include "engine/physics/collision_world.h"

namespace lattice::test {

// Exact for values with at most 16 binary fraction digits (0.5, 0.125, 0.375, ...).
inline Fixed F(long double value) {
  return Fixed::FromRaw(static_cast<int64_t>(std::llround(value * 65536.0L)));
}
inline FixedVec2 V(long double x, long double y) {
  return {F(x), F(y)};
}
inline long double L(Fixed v) {
  return static_cast<long double>(v.Raw) / 65536.0L;
}
inline Transform2D At(long double x, long double y, long double radians = 0) {
  return {V(x, y), F(radians)};
}

class SceneBuilder {
 public:
  SceneBuilder& Static(const Shape2D& shape, Transform2D transform, int32_t layer = 0, bool trigger = false) {
    StaticCollider2D collider;
    collider.Shape = shape;
    collider.Transform = transform;
    collider.Layer = layer;
    collider.IsTrigger = trigger;
    statics.push_back(collider);
    return *this;
  }
  SceneBuilder& Entity(int32_t index, const Shape2D& shape, Transform2D transform, bool dynamic = false,
                       int32_t layer = 0, bool trigger = false) {
    EntityCollider2D collider;
    collider.Entity = {index, 1};
    collider.Transform = transform;
    collider.Collider.Shape = shape;
    collider.Collider.Layer = layer;
    collider.Collider.IsTrigger = trigger;
    collider.IsDynamic = dynamic;
    entities.push_back(collider);
    return *this;
  }
  // Builds the tree and points the world at it; the builder must outlive the world's use.
  CollisionWorld2D& Build() {
    tree.Build(statics);
    world.SetStatics(&tree);
    world.SetEntities(entities);
    return world;
  }

  std::vector<StaticCollider2D> statics;
  std::vector<EntityCollider2D> entities;
  StaticBroadPhase2D tree;
  CollisionWorld2D world;
};

inline Shape2D Box(long double halfWidth, long double halfHeight) {
  return Shape2D::Box(V(halfWidth, halfHeight));
}
inline Shape2D Circle(long double radius) {
  return Shape2D::Circle(F(radius));
}

}  // namespace lattice::test
