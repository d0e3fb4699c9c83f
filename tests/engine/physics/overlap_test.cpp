// Overlap contacts checked against values worked out by hand (exact for axis-aligned cases, within a
// few raw units of the long double value for rotated ones).
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "scene_builder.h"

namespace lattice::test {
namespace {

// Each row places a query shape on one static collider and checks depth, normal and contact point
// against values derived by geometry. SingleContact builds the world and returns its one hit, and
// ExpectNear compares it in raw units. The remaining tests fix the boundary between touching and
// apart, and what a hit contains when details are not requested.
constexpr uint32_t DETAILED_ALL = QueryOptions::HIT_ALL | QueryOptions::COMPUTE_DETAILED_INFO;

// The normal points from Other towards Query, and the point lies on the surface of Other. For the
// box under the ceiling that means a normal of (0, -1) and a point at y = 2.5, the ceiling's lower
// face.
struct OverlapCase {
  const char* Name;
  Shape2D Query;
  Transform2D QueryPose;
  Shape2D Other;
  Transform2D OtherPose;
  long double Penetration;
  long double NormalX, NormalY;
  long double PointX, PointY;
  int64_t ToleranceRaw;  // 0: exact
};

// The tolerance is in raw units of 1/65536: a depth of 0.1 becomes 6553.6, rounded to 6554, and a
// tolerance of 3 accepts 6551 to 6557.
void ExpectNear(Fixed got, long double expected, int64_t tolerance, const char* what, const char* name) {
  const int64_t expectedRaw = std::llround(expected * 65536.0L);
  EXPECT_LE(std::llabs(got.Raw - expectedRaw), tolerance)
      << name << ": " << what << " is " << L(got) << " (raw " << got.Raw << "), expected " << expected;
}

Hit2D SingleContact(const OverlapCase& c) {
  SceneBuilder scene;
  scene.Static(c.Other, c.OtherPose);
  CollisionWorld2D& world = scene.Build();
  std::array<Hit2D, 4> hits;
  const QueryCount count = world.Overlap(c.Query, c.QueryPose, ALL_LAYERS, DETAILED_ALL, hits);
  // This cannot be an ASSERT, which works only in functions returning void. After a wrong count
  // the caller still goes on to compare the first entry.
  EXPECT_EQ(count.Count, 1) << c.Name;
  return hits[0];
}

const long double PI = 3.14159265358979323846L;
const long double SQRT_HALF = std::sqrt(0.5L);

TEST(PhysicsOverlap, HandComputedContacts) {
  // A 30 degree ramp (box of half extents 5 x 0.5 turned by pi/6 about the origin) and an unrotated
  // box whose lower right corner sits 0.1 inside its top face.
  const long double ramp = PI / 6;
  // The face's outward normal, (-0.5, 0.866) for 30 degrees.
  const long double nx = -std::sin(ramp), ny = std::cos(ramp);
  const long double sx = -0.5L * std::sin(ramp), sy = 0.5L * std::cos(ramp);  // the middle of its top face
  // The box reaches 0.25 * 0.5 + 0.25 * 0.866 = 0.3415 from its centre towards the face. Placing
  // the centre at 0.2415 therefore sinks the corner by 0.1.
  const long double d = 0.25L * nx * -1 + 0.25L * ny + -0.1L;                 // centre height above the face
  const long double cx = sx + nx * d, cy = sy + ny * d;
  // Only that corner reaches the face: the point is the corner moved onto the face.
  const long double cornerDepth = nx * (cx + 0.25L - sx) + ny * (cy - 0.25L - sy);
  // cornerDepth is a signed height and comes to -0.1, so subtracting it along the normal lifts the
  // corner out onto the face.
  const long double px = cx + 0.25L - nx * cornerDepth, py = cy - 0.25L - ny * cornerDepth;

  // The slope from (0, 0) to (4, 2) has the normal (-1, 2) / sqrt(5). The box's lower right corner
  // (2, 0.75) is 0.25 straight below the slope, so its depth is 0.25 * 2 / sqrt(5) = 0.2236, or 1
  // / sqrt(20), and moving it out by that gives (1.9, 0.95).
  const long double triangleNormal = 1 / std::sqrt(5.0L);
  // Turned by 45 degrees the box reaches 0.7071 below its centre, which is at 0.6, so the corner
  // is 0.1071 deep.
  const long double diamondDepth = 0.5L * (std::cos(PI / 4) + std::sin(PI / 4)) - 0.6L;

  // Where two faces meet, the point is the middle of the stretch they share: at the floor's right
  // end the box covers x from 9.25 to 10.25 but the floor ends at 10, which gives 9.625. For the
  // box across a segment the shorter way out decides the normal: 0.25 up rather than 0.75 down.
  const OverlapCase cases[] = {
      {"box on floor", Box(0.5, 0.5), At(0, 0.375), Box(10, 0.5), At(0, -0.5), 0.125, 0, 1, 0, 0, 0},
      {"box over the floor's right end", Box(0.5, 0.5), At(9.75, 0.375), Box(10, 0.5), At(0, -0.5), 0.125, 0,
       1, 9.625, 0, 0},
      {"box against a wall on its right", Box(0.5, 0.5), At(1.25, 0), Box(0.5, 4), At(2, 0), 0.25, -1, 0, 1.5,
       0, 0},
      {"box under a ceiling", Box(0.5, 1), At(3, 2), Box(10, 0.5), At(0, 3), 0.5, 0, -1, 3, 2.5, 0},
      {"diamond corner in the floor", Box(0.5, 0.5), At(0, 0.6, PI / 4), Box(10, 0.5), At(0, -0.5),
       diamondDepth, 0, 1, 0, 0, 3},
      {"box corner in a 30 degree ramp", Box(0.25, 0.25), At(cx, cy), Box(5, 0.5), At(0, 0, ramp), 0.1, nx,
       ny, px, py, 3},
      {"box in a triangle's slope", Box(0.5, 0.5), At(1.5, 1.25),
       Shape2D::Polygon(std::array<FixedVec2, 3>{V(0, 0), V(4, 0), V(4, 2)}), At(0, 0), 1 / std::sqrt(20.0L),
       -triangleNormal, 2 * triangleNormal, 1.9, 0.95, 3},
      {"box on a circle", Box(0.5, 0.5), At(0, 0), Circle(1), At(0, -1.25), 0.25, 0, 1, 0, -0.25, 0},
      {"box corner in a circle", Box(0.5, 0.5), At(0, 0), Circle(0.75), At(1, 1), 0.75L - std::sqrt(0.5L),
       -SQRT_HALF, -SQRT_HALF, 1 - 0.75L * SQRT_HALF, 1 - 0.75L * SQRT_HALF, 2},
      {"circle on a box", Circle(0.5), At(0, 0.875), Box(0.5, 0.5), At(0, 0), 0.125, 0, 1, 0, 0.5, 0},
      {"circle beside a box corner", Circle(0.5), At(0.75, 0.75), Box(0.5, 0.5), At(0, 0),
       0.5L - std::sqrt(0.125L), SQRT_HALF, SQRT_HALF, 0.5, 0.5, 2},
      {"circle on a circle", Circle(0.5), At(0, 1.25), Circle(1), At(0, 0), 0.25, 0, 1, 0, 1, 0},
      {"circle on a segment", Circle(0.5), At(1, 0.25), Shape2D::Segment(V(-2, 0), V(2, 0)), At(0, 0), 0.25,
       0, 1, 1, 0, 0},
      {"circle under a segment", Circle(0.5), At(1, -0.25), Shape2D::Segment(V(-2, 0), V(2, 0)), At(0, 0),
       0.25, 0, -1, 1, 0, 0},
      {"box across a segment", Box(0.5, 0.5), At(0, 0.25), Shape2D::Segment(V(-2, 0), V(2, 0)), At(0, 0),
       0.25, 0, 1, 0, 0, 0},
  };
  for (const OverlapCase& c : cases) {
    const Hit2D hit = SingleContact(c);
    ExpectNear(hit.Penetration, c.Penetration, c.ToleranceRaw, "penetration", c.Name);
    ExpectNear(hit.Normal.X, c.NormalX, c.ToleranceRaw, "normal x", c.Name);
    ExpectNear(hit.Normal.Y, c.NormalY, c.ToleranceRaw, "normal y", c.Name);
    ExpectNear(hit.Point.X, c.PointX, c.ToleranceRaw, "point x", c.Name);
    ExpectNear(hit.Point.Y, c.PointY, c.ToleranceRaw, "point y", c.Name);
  }
}

TEST(PhysicsOverlap, TouchingCountsAndAGapDoesNot) {
  SceneBuilder scene;
  scene.Static(Box(10, 0.5), At(0, -0.5));
  CollisionWorld2D& world = scene.Build();
  std::array<Hit2D, 2> hits;
  EXPECT_EQ(world.Overlap(Box(0.5, 0.5), At(0, 0.5), ALL_LAYERS, DETAILED_ALL, hits).Count, 1);
  EXPECT_EQ(hits[0].Penetration.Raw, 0);
  EXPECT_EQ(hits[0].Normal, V(0, 1));
  // 32768 raw is 0.5, the reach of both the box and the circle, so one unit more leaves a gap of
  // 1/65536 above the floor.
  const Transform2D gap{{Fixed{}, Fixed::FromRaw(32768 + 1)}, Fixed{}};
  EXPECT_EQ(world.Overlap(Box(0.5, 0.5), gap, ALL_LAYERS, DETAILED_ALL, hits).Count, 0);
  EXPECT_EQ(world.Overlap(Circle(0.5), gap, ALL_LAYERS, DETAILED_ALL, hits).Count, 0);
}

TEST(PhysicsOverlap, WithoutDetailOnlyTheColliderIsReported) {
  SceneBuilder scene;
  scene.Static(Box(10, 0.5), At(0, -0.5));
  CollisionWorld2D& world = scene.Build();
  std::array<Hit2D, 2> hits;
  // The box is 0.25 deep in the floor, but without COMPUTE_DETAILED_INFO the depth and normal stay
  // zero and must not be read as a touching contact.
  ASSERT_EQ(world.Overlap(Box(0.5, 0.5), At(0, 0.25), ALL_LAYERS, QueryOptions::HIT_ALL, hits).Count, 1);
  EXPECT_EQ(hits[0].StaticColliderIndex, 0);
  EXPECT_EQ(hits[0].Penetration.Raw, 0);
  EXPECT_EQ(hits[0].Normal, FixedVec2{});
}

}  // namespace
}  // namespace lattice::test
