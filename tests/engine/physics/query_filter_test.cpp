// Option bits and layer masks select the colliders every kind of query sees.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "scene_builder.h"

namespace lattice::test {
namespace {

using namespace QueryOptions;

// Everything sits at the origin so that each query below reaches all of it.
SceneBuilder& FilterScene(SceneBuilder& scene) {
  // Static takes layer then trigger after the pose, while Entity takes dynamic, layer, trigger.
  // The order of these calls is the order in which the expected strings below list the hits.
  scene
      .Static(Box(1, 1), At(0, 0), 3)                   // "s0"
      .Static(Box(1, 1), At(0, 0), 3, true)             // "s1" trigger
      .Entity(10, Box(1, 1), At(0, 0), false, 5)        // "k10" kinematic
      .Entity(11, Box(1, 1), At(0, 0), true, 5)         // "d11" dynamic
      .Entity(12, Box(1, 1), At(0, 0), false, 5, true)  // "k12" kinematic trigger
      .Entity(13, Box(1, 1), At(0, 0), false, 5)        // "k13" disabled below
      .Entity(14, Circle(1), At(0, 0), true, 6, true);  // "d14" dynamic trigger
  // Index 3 is the fourth Entity call, handle 13. Inserting an entity before it would disable the
  // wrong one. No expected string contains k13, so any query that reports it fails.
  scene.entities[3].Collider.IsDisabled = true;
  return scene;
}

// Turns hits into text such as "s0 s1* k10", so one comparison covers which colliders were found,
// their order and their trigger flags. The letter d is tied to handles 11 and 14, so another
// dynamic entity in FilterScene must be added here as well.
std::string Describe(std::span<const Hit2D> hits) {
  std::string text;
  for (const Hit2D& hit : hits) {
    if (!text.empty()) text += " ";
    text += hit.IsStatic() ? "s" + std::to_string(hit.StaticColliderIndex)
                           : (hit.Entity.Index == 11 || hit.Entity.Index == 14 ? "d" : "k") +
                                 std::to_string(hit.Entity.Index);
    if (hit.IsTrigger) text += "*";
  }
  return text;
}

TEST(PhysicsQueryFilter, OptionBitsAndLayerMasks) {
  struct Case {
    uint32_t Options;
    uint32_t Mask;
    const char* Expected;  // trigger hits carry a '*'
  };
  // HIT_TRIGGERS alone selects nothing: it only adds the triggers of the kinds chosen by the other
  // bits. Bit n of the mask stands for layer n, and a collider must pass both tests: statics and
  // dynamics limited to layer 5 leave just d11, since the statics are on layer 3.
  const Case cases[] = {
      {HIT_ALL, ALL_LAYERS, "s0 s1* k10 d11 k12* d14*"},
      {HIT_STATICS, ALL_LAYERS, "s0"},
      {HIT_STATICS | HIT_TRIGGERS, ALL_LAYERS, "s0 s1*"},
      {HIT_KINEMATICS, ALL_LAYERS, "k10"},
      {HIT_KINEMATICS | HIT_TRIGGERS, ALL_LAYERS, "k10 k12*"},
      {HIT_DYNAMICS, ALL_LAYERS, "d11"},
      {HIT_DYNAMICS | HIT_TRIGGERS, ALL_LAYERS, "d11 d14*"},
      {HIT_TRIGGERS, ALL_LAYERS, ""},
      {HIT_ALL, 1u << 3, "s0 s1*"},
      {HIT_ALL, 1u << 5, "k10 d11 k12*"},
      {HIT_ALL, (1u << 6) | (1u << 3), "s0 s1* d14*"},
      {HIT_ALL, 0, ""},
      {HIT_STATICS | HIT_DYNAMICS, 1u << 5, "d11"},
  };
  SceneBuilder scene;
  CollisionWorld2D& world = FilterScene(scene).Build();
  for (const Case& c : cases) {
    std::array<Hit2D, 16> hits;
    const uint32_t options = c.Options | COMPUTE_DETAILED_INFO;
    const QueryCount overlap = world.Overlap(Box(0.5, 0.5), At(0, 0), c.Mask, options, hits);
    // Only the first Count entries belong to this query, because the three queries of a case share
    // the buffer.
    EXPECT_EQ(Describe(std::span(hits).first(static_cast<size_t>(overlap.Count))), c.Expected)
        << "overlap, options " << c.Options << " mask " << c.Mask;
    // The casts start outside everything, so each collider is entered once; equal distances keep
    // collider order.
    const QueryCount line = world.LineCast(V(-5, 0.5), V(5, 0.5), c.Mask, options, hits);
    // At y = 0.5 the line enters the boxes at x = -1 and the circle at about -0.866, so d14 comes
    // last by distance as well.
    EXPECT_EQ(Describe(std::span(hits).first(static_cast<size_t>(line.Count))), c.Expected)
        << "line, options " << c.Options << " mask " << c.Mask;
    // The query's right face starts at -4.75 and meets every collider at x = -1, the circle
    // included, so all distances are 3.75 and the order rests on the tie rule alone.
    const QueryCount box = world.ShapeCast(Box(0.25, 0.25), At(-5, 0), V(10, 0), c.Mask, options, hits);
    EXPECT_EQ(Describe(std::span(hits).first(static_cast<size_t>(box.Count))), c.Expected)
        << "box cast, options " << c.Options << " mask " << c.Mask;
  }
}

TEST(PhysicsQueryFilter, HitsNameTheirColliderAndLayer) {
  SceneBuilder scene;
  CollisionWorld2D& world = FilterScene(scene).Build();
  std::array<Hit2D, 16> hits;
  const QueryCount count = world.Overlap(Box(0.5, 0.5), At(0, 0), ALL_LAYERS, HIT_ALL, hits);
  // Fatal, since the checks below read up to index 5.
  ASSERT_EQ(count.Count, 6);
  EXPECT_EQ(hits[0].StaticColliderIndex, 0);
  EXPECT_TRUE(hits[0].Entity.IsNull());
  EXPECT_EQ(hits[0].Layer, 3);
  // An entity hit has -1 here, just as a static hit has a null entity.
  EXPECT_EQ(hits[2].StaticColliderIndex, -1);
  EXPECT_EQ(hits[2].Entity, (EntityHandle{10, 1}));
  EXPECT_EQ(hits[5].Layer, 6);
}

TEST(PhysicsQueryFilter, InvalidShapesAreNeverHitAndNeverQuery) {
  SceneBuilder scene;
  // The first box has no width. The second has a valid shape, but its layer 40 has no bit in a
  // 32-bit mask.
  scene.Entity(1, Box(0, 1), At(0, 0)).Entity(2, Box(1, 1), At(0, 0), false, 40);
  CollisionWorld2D& world = scene.Build();
  std::array<Hit2D, 4> hits;
  EXPECT_EQ(world.Overlap(Box(1, 1), At(0, 0), ALL_LAYERS, HIT_ALL, hits).Count, 0);
  EXPECT_EQ(world.Overlap(Box(-1, 1), At(0, 0), ALL_LAYERS, HIT_ALL, hits).Count, 0);

  StaticBroadPhase2D tree;
  std::vector<StaticCollider2D> statics(3);
  statics[0].Shape = Box(1, 1);
  // Taken in this order the corners form a bow tie: the edges (0, 0) to (2, 2) and (2, 0) to (0,
  // 2) cross at (1, 1).
  statics[1].Shape = Shape2D::Polygon(std::array<FixedVec2, 4>{V(0, 0), V(2, 2), V(2, 0), V(0, 2)});
  statics[2].Shape = Box(1, 1);
  const StaticBuildResult result = tree.Build(statics);
  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(result.InvalidIndex, 1);
  EXPECT_EQ(result.Error, ShapeError::NotConvex);
  // The build is all or nothing: the valid boxes at 0 and 2 are not kept either.
  EXPECT_EQ(tree.Count(), 0);
}

}  // namespace
}  // namespace lattice::test
