// Line and shape casts against hand-computed hits, and the rules for starts inside or touching.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "scene_builder.h"

namespace lattice::test {
namespace {

// Each row of a table casts a line or a shape at a single static collider, and the distance,
// fraction, normal and point that come back are compared as raw fixed-point integers with values
// worked out by hand. A row gets a freshly built world, so its only possible hit is its own
// collider. Further tests cover a ray at the very edge of a corner, the contact point of a side-on
// box, and the order and truncation of a full hit list.
constexpr uint32_t ALL = QueryOptions::HIT_ALL | QueryOptions::COMPUTE_DETAILED_INFO;

// For a line cast only the position of Start is used. The expected values have defaults, so a row
// with Hits false can stop there. ToleranceRaw counts raw units of 1/65536, and 0 demands the
// exact value.
struct CastCase {
  const char* Name;
  Shape2D Query;  // Type None: a line cast
  Transform2D Start;
  FixedVec2 Translation;
  Shape2D Other;
  Transform2D OtherPose;
  bool Hits;
  long double Distance = 0, Fraction = 0;
  long double NormalX = 0, NormalY = 0;
  long double PointX = 0, PointY = 0;
  int64_t ToleranceRaw = 0;
};

// Scales the expected value by 65536, rounds to the nearest integer and compares raw values. For
// 0.3 that is 19660.8, rounded to 19661, while a cast that rounds down gives 19660, so such a row
// needs a tolerance of 1.
void ExpectNear(Fixed got, long double expected, int64_t tolerance, const char* what, const char* name) {
  const int64_t expectedRaw = std::llround(expected * 65536.0L);
  EXPECT_LE(std::llabs(got.Raw - expectedRaw), tolerance)
      << name << ": " << what << " is " << L(got) << " (raw " << got.Raw << "), expected " << expected;
}

// A default shape has Type None, which is what sends a row to LineCastFirst in the loop below.
const Shape2D LINE{};
const Shape2D FLOOR_SEGMENT = Shape2D::Segment(V(-2, 0), V(2, 0));

TEST(PhysicsCast, HandComputedHits) {
  // The centre moves left at height 0.25 and touches the corner (2, 0) when it is 0.433 to its
  // right, at x = 2.433. From x = 3 that is 0.567 of travel, or 0.142 of the 4 units, and the
  // normal is (0.433, 0.25) / 0.5 = (0.866, 0.5).
  const long double edgeOffset = std::sqrt(0.25L - 0.0625L);  // circle of 0.5 passing 0.25 from a corner
  // Normals point from the collider that was hit back towards the query, and the fraction is the
  // distance over the length of the translation. The box meeting the wall has its right face at
  // 0.5 and the wall's left face is at 3.5, so it travels 3 of 8 units, 0.375. A start inside a
  // collider gives no hit, while a start that only touches gives one at distance 0 if the move
  // presses inward and none if it slides along.
  const CastCase cases[] = {
      {"line down onto a segment", LINE, At(0, 2), V(0, -4), FLOOR_SEGMENT, At(0, 0), true, 2, 0.5, 0, 1, 0,
       0, 0},
      {"line up into a segment", LINE, At(1, -1), V(0, 4), FLOOR_SEGMENT, At(0, 0), true, 1, 0.25, 0, -1, 1,
       0, 0},
      // 0.3 has no exact raw value: the fraction rounds down.
      {"line along a segment hits its end", LINE, At(-5, 0), V(10, 0), FLOOR_SEGMENT, At(0, 0), true, 3, 0.3,
       -1, 0, -2, 0, 1},
      {"line passing a segment's end", LINE, At(3, 1), V(0, -2), FLOOR_SEGMENT, At(0, 0), false},
      {"line into a box", LINE, At(-3, 0.25), V(4, 0), Box(1, 1), At(0, 0), true, 2, 0.5, -1, 0, -1, 0.25, 0},
      {"line grazing a box corner", LINE, At(-2, 0), V(2, 2), Box(1, 1), At(0, 0), true, std::sqrt(2.0L), 0.5,
       -1, 0, -1, 1, 1},
      {"line into a circle", LINE, At(0, 3), V(0, -4), Circle(1), At(0, 0), true, 2, 0.5, 0, 1, 0, 1, 0},
      {"line starting inside a box", LINE, At(0, 0), V(5, 0), Box(1, 1), At(0, 0), false},
      {"line too short", LINE, At(-5, 0), V(3, 0), Box(1, 1), At(0, 0), false},
      {"box down onto a segment", Box(0.5, 0.5), At(0, 3), V(0, -5), FLOOR_SEGMENT, At(0, 0), true, 2.5, 0.5,
       0, 1, 0, 0, 0},
      {"box into a wall", Box(0.5, 1), At(0, 0), V(8, 0), Box(0.5, 5), At(4, 0), true, 3, 0.375, -1, 0, 3.5,
       0, 0},
      {"box into a circle", Box(0.5, 0.5), At(-3, 0), V(4, 0), Circle(1), At(0, 0), true, 1.5, 0.375, -1, 0,
       -1, 0, 0},
      {"circle down onto a box", Circle(0.5), At(0, 3), V(0, -4), Box(2, 1), At(0, 0), true, 1.5, 0.375, 0, 1,
       0, 1, 0},
      {"circle past a segment's end", Circle(0.5), At(3, 0.25), V(-4, 0), FLOOR_SEGMENT, At(0, 0), true,
       1 - edgeOffset, (1 - edgeOffset) / 4, edgeOffset / 0.5L, 0.5, 2, 0, 3},
      {"circle onto a circle", Circle(0.5), At(-4, 0), V(8, 0), Circle(1), At(0, 0), true, 2.5, 0.3125, -1, 0,
       -1, 0, 0},
      {"box starting in the floor", Box(0.5, 0.5), At(0, 0.25), V(0, -2), Box(5, 0.5), At(0, -0.5), false},
      {"box sliding along the floor", Box(0.5, 0.5), At(0, 0.5), V(3, 0), Box(5, 0.5), At(0, -0.5), false},
      {"box resting on the floor, pressed down", Box(0.5, 0.5), At(0, 0.5), V(0, -1), Box(5, 0.5),
       At(0, -0.5), true, 0, 0, 0, 1, 0, 0, 0},
  };
  for (const CastCase& c : cases) {
    SceneBuilder scene;
    scene.Static(c.Other, c.OtherPose);
    CollisionWorld2D& world = scene.Build();
    Hit2D hit;
    // A line cast takes its end point but a shape cast takes a translation, hence the addition in
    // the first branch.
    const bool found =
        c.Query.Type == ShapeType::None
            ? world.LineCastFirst(c.Start.Position, c.Start.Position + c.Translation, ALL_LAYERS, ALL, &hit)
            : world.ShapeCastFirst(c.Query, c.Start, c.Translation, ALL_LAYERS, ALL, &hit);
    // Fatal on purpose: after a wrong answer the fields of the hit mean nothing, so the remaining
    // checks are abandoned.
    ASSERT_EQ(found, c.Hits) << c.Name;
    if (!found) continue;
    ExpectNear(hit.CastDistance, c.Distance, c.ToleranceRaw, "distance", c.Name);
    ExpectNear(hit.CastFraction, c.Fraction, c.ToleranceRaw, "fraction", c.Name);
    ExpectNear(hit.Normal.X, c.NormalX, c.ToleranceRaw, "normal x", c.Name);
    ExpectNear(hit.Normal.Y, c.NormalY, c.ToleranceRaw, "normal y", c.Name);
    ExpectNear(hit.Point.X, c.PointX, c.ToleranceRaw, "point x", c.Name);
    ExpectNear(hit.Point.Y, c.PointY, c.ToleranceRaw, "point y", c.Name);
    // A cast stops at first touch, so depth is exactly 0, even in the row that begins in contact.
    EXPECT_EQ(hit.Penetration.Raw, 0) << c.Name;
  }
}

TEST(PhysicsCast, ARayOneRawUnitOffTheCornerMisses) {
  SceneBuilder scene;
  scene.Static(Box(1, 1), At(0, 0));
  CollisionWorld2D& world = scene.Build();
  // One raw unit is 1/65536. The first ray follows y = x + 2 and passes exactly through the corner
  // (-1, 1). With both ends raised by this much it is at 1 + 1/65536 when x = -1, just above the
  // box.
  const FixedVec2 up{Fixed{}, Fixed::FromRaw(1)};
  Hit2D hit;
  EXPECT_TRUE(world.LineCastFirst(V(-2, 0), V(0, 2), ALL_LAYERS, ALL, &hit));
  EXPECT_EQ(hit.Point, V(-1, 1));
  EXPECT_FALSE(world.LineCastFirst(V(-2, 0) + up, V(0, 2) + up, ALL_LAYERS, ALL, &hit));
}

TEST(PhysicsCast, ABoxMeetingAWallSideOnTouchesItLevelWithItsCentre) {
  SceneBuilder scene;
  scene.Static(Box(0.5, 5), At(4, 0));
  CollisionWorld2D& world = scene.Build();
  Hit2D hit;
  // The box covers y from 1 to 3 and the wall y from -5 to 5, so they meet along an edge at x =
  // 3.5 whose middle is y = 2.
  ASSERT_TRUE(world.ShapeCastFirst(Box(0.5, 1), At(0, 2), V(8, 0), ALL_LAYERS, ALL, &hit));
  EXPECT_EQ(hit.StaticColliderIndex, 0);
  EXPECT_EQ(hit.Point, V(3.5, 2));
}

TEST(PhysicsCast, AllHitsComeNearestFirstAndTheBufferKeepsTheNearest) {
  SceneBuilder scene;
  // Three platforms under x = 0 at heights -1, -3 and -2, and a trigger at -0.5.
  scene.Static(Box(2, 0.25), At(0, -1)).Static(Box(2, 0.25), At(0, -3)).Static(Box(2, 0.25), At(0, -2));
  // Its top face is at -0.25, so the trigger is met before the platforms, whose tops are at -0.75,
  // -2.75 and -1.75 in index order. Sorting by distance therefore gives static indexes 0, 2, 1.
  scene.Entity(7, Box(2, 0.25), At(0, -0.5), false, 0, true);
  CollisionWorld2D& world = scene.Build();
  std::array<Hit2D, 8> hits;
  const QueryCount all = world.LineCast(V(0, 0), V(0, -10), ALL_LAYERS, ALL, hits);
  ASSERT_EQ(all.Count, 4);
  EXPECT_EQ(hits[0].Entity, (EntityHandle{7, 1}));
  EXPECT_EQ(hits[0].IsTrigger, 1);
  EXPECT_EQ(hits[1].StaticColliderIndex, 0);
  EXPECT_EQ(hits[2].StaticColliderIndex, 2);
  EXPECT_EQ(hits[3].StaticColliderIndex, 1);
  EXPECT_EQ(hits[3].CastDistance, F(2.75));

  // With room for two hits, Count is what was written and Found is what the line met.
  const QueryCount two = world.LineCast(V(0, 0), V(0, -10), ALL_LAYERS, ALL, std::span(hits).first(2));
  EXPECT_EQ(two.Count, 2);
  EXPECT_EQ(two.Found, 4);
  EXPECT_TRUE(two.Truncated());
  EXPECT_EQ(hits[0].Entity, (EntityHandle{7, 1}));
  EXPECT_EQ(hits[1].StaticColliderIndex, 0);
}

}  // namespace
}  // namespace lattice::test
