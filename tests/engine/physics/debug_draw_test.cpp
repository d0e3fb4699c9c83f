// Debug drawing reaches a listener only when one is set, and queries draw themselves on request.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/physics/physics.h"
#include "scene_builder.h"

namespace lattice::test {
namespace {

// Drawing calls are captured by a listener that stores line ends, colours and polygon corners but
// merely counts circles, and the tests then compare what was captured. One test calls DebugDraw2D
// directly, the other lets world queries draw through the world's Debug member. The recorder adds
// up everything since it was created, so checks compare running totals unless a list is cleared
// first.
class Recorder : public DebugDrawListener {
 public:
  void Line(FixedVec2 from, FixedVec2 to, DebugColor color) override { Lines.push_back({from, to, color}); }
  void Circle(FixedVec2, Fixed, DebugColor) override { ++Circles; }
  // The corners are copied because a span does not own them, and the caller's array may be gone
  // when they are read.
  void Polygon(std::span<const FixedVec2> points, DebugColor) override {
    Polygons.emplace_back(points.begin(), points.end());
  }
  struct Segment {
    FixedVec2 From, To;
    DebugColor Color;
  };
  std::vector<Segment> Lines;
  int Circles = 0;
  std::vector<std::vector<FixedVec2>> Polygons;
};

TEST(PhysicsDebugDraw, ShapesReachTheListenerOnlyWhenOneIsSet) {
  DebugDraw2D draw;
  Recorder recorder;
  draw.Rectangle(V(0, 0), V(2, 2), DebugColors::Green);  // no listener: nothing happens
  EXPECT_FALSE(draw.IsActive());

  draw.SetListener(&recorder);
  draw.Rectangle(V(1, 1), V(2, 4), DebugColors::Green);
  ASSERT_EQ(recorder.Polygons.size(), 1u);
  // Rectangle takes a centre and a full size, unlike Box, which takes half extents: (1, 1) with
  // size (2, 4) spans (0, -1) to (2, 3). The comparison also fixes the corner order,
  // counter-clockwise from the lower left.
  EXPECT_EQ(recorder.Polygons[0], (std::vector<FixedVec2>{V(0, -1), V(2, -1), V(2, 3), V(0, 3)}));
  draw.Ray(V(1, 1), V(0, -2), DebugColors::Red);
  ASSERT_EQ(recorder.Lines.size(), 1u);
  // Ray takes an offset, not an end point: (1, 1) + (0, -2) = (1, -1).
  EXPECT_EQ(recorder.Lines[0].To, V(1, -1));
  EXPECT_EQ(recorder.Lines[0].Color, DebugColors::Red);
  draw.Shape(Shape2D::Segment(V(-1, 0), V(1, 0)), At(5, 5), DebugColors::Blue);
  // The pose is applied before drawing: local (-1, 0) moved by (5, 5) is (4, 5).
  EXPECT_EQ(recorder.Lines.back().From, V(4, 5));
  draw.Shape(Circle(1), At(0, 0), DebugColors::Blue);
  EXPECT_EQ(recorder.Circles, 1);
  const std::array<FixedVec2, 12> tooMany{};
  draw.Shape(Shape2D::Polygon(tooMany), At(0, 0), DebugColors::Blue);
  EXPECT_EQ(recorder.Polygons.size(), 1u) << "an invalid shape is not drawn";
}

TEST(PhysicsDebugDraw, QueriesDrawThemselvesAndTheirContactsWhenAsked) {
  SceneBuilder scene;
  scene.Static(Box(10, 0.5), At(0, -0.5));
  CollisionWorld2D& world = scene.Build();
  Recorder recorder;
  world.Debug.SetListener(&recorder);
  std::array<Hit2D, 4> hits;
  world.Overlap(Box(0.5, 0.5), At(0, 0.25), ALL_LAYERS, QueryOptions::HIT_ALL, hits);
  EXPECT_TRUE(recorder.Polygons.empty()) << "DrawQueries is off";

  // A listener alone is not enough for queries to draw; this switch must be on too.
  world.DrawQueries = true;
  world.Overlap(Box(0.5, 0.5), At(0, 0.25), ALL_LAYERS, QueryOptions::HIT_ALL, hits);
  EXPECT_EQ(recorder.Polygons.size(), 1u) << "the query box";
  EXPECT_EQ(recorder.Circles, 1) << "its contact point";
  // Drops any lines left by the overlap, so that index 0 below is the cast itself.
  recorder.Lines.clear();
  // No hit is asked for, yet the hit is still drawn. The floor's top is at y = 0, so the normal
  // starts at (0, 0).
  world.LineCastFirst(V(0, 2), V(0, -2), ALL_LAYERS, QueryOptions::HIT_ALL, nullptr);
  ASSERT_EQ(recorder.Lines.size(), 2u) << "the line and the hit's normal";
  EXPECT_EQ(recorder.Lines[0].From, V(0, 2));
  EXPECT_EQ(recorder.Lines[1].From, V(0, 0));
}

}  // namespace
}  // namespace lattice::test
