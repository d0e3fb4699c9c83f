// The advanced controller on the smallest scenes: walking along surfaces, steep slopes, ledges, one-way
// landings, the layers its rays see and its push-out threshold.
#include <gtest/gtest.h>

#include "engine/fixed/fixed_math.h"
#include "simulation/movement/controller_scene.h"

namespace game::testing {
namespace {

namespace FPMath = lattice::FPMath;

// The box is 0.35 by 0.45 (half extents); its query box is 0.1 larger on every side. Standing with the
// box just on the floor, the query box overlaps it by 0.1, which the push-out leaves alone.
const Fixed STANDING_Y = F("0.45");
const char* ADVANCED = ControllerScene::ADVANCED;

// Whole degrees between two directions.
int DegreesBetween(FixedVec2 a, FixedVec2 b) {
  return static_cast<int>(FPMath::RoundToInt(FPMath::DegreesBetween(a, b)));
}

TEST(AdvancedController, WalksOnFlatGroundTenDegreesIntoItAtTheInputSpeed) {
  ControllerScene scene;
  scene.AddFloor();
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, {Fixed{}, STANDING_Y}, ADVANCED);
  ASSERT_TRUE(scene.Tick(3));
  ASSERT_TRUE(scene.Kcc(e).IsGrounded);
  EXPECT_EQ(scene.Kcc(e).QueryResult.Normal, V("0", "-1"));
  scene.Hold(0, RIGHT);
  ASSERT_TRUE(scene.Tick());
  const CustomKCC& kcc = scene.Kcc(e);
  EXPECT_EQ(kcc.InputSpeed, scene.Config.Acceleration * Fixed::FromRatio(1, 60));
  EXPECT_GT(kcc.Velocity.X.Raw, 0);
  EXPECT_LT(kcc.Velocity.Y.Raw, 0) << "into the ground";
  EXPECT_EQ(DegreesBetween(kcc.Velocity, V("1", "0")), 10);
  EXPECT_LE(FPMath::Abs(FPMath::Magnitude(kcc.Velocity) - kcc.InputSpeed).Raw, 8);

  ASSERT_TRUE(scene.Tick(60));
  EXPECT_GT(scene.Position(e).X, Fixed::FromInt(4));
  // Each tick sinks it by its speed's downward part (about 0.017) before the next push-out lifts it.
  EXPECT_LE(FPMath::Abs(scene.Position(e).Y - STANDING_Y), F("0.02")) << "held on the floor by the push-out";
  EXPECT_TRUE(scene.Kcc(e).IsGrounded);
  EXPECT_EQ(scene.Kcc(e).CharacterDirection, 1);
}

TEST(AdvancedController, WalksUpAWalkableSlopeAlongItsSurface) {
  ControllerScene scene;
  // A 30 degree ramp rising to the right from x = 0, on a floor.
  scene.AddFloor();
  scene.AddPolygon({V("0", "0"), V("20", "0"), V("20", "11.547")});
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, V("5", "3.9"), ADVANCED);
  ASSERT_TRUE(scene.Tick(40));  // settles on the ramp
  ASSERT_TRUE(scene.Kcc(e).IsGrounded);
  ASSERT_EQ(scene.Kcc(e).QueryResult.Angle, Fixed::FromInt(30));
  scene.Hold(0, RIGHT);
  ASSERT_TRUE(scene.Tick());
  const FixedVec2 uphill = FPMath::Normalize(V("0.866", "0.5"));
  const FixedVec2 velocity = scene.Kcc(e).Velocity;
  EXPECT_EQ(DegreesBetween(velocity, uphill), 10);
  EXPECT_LT(FixedVec2::Cross(uphill, velocity).Raw, 0) << "turned from the surface into it";
  const Fixed y = scene.Position(e).Y;
  ASSERT_TRUE(scene.Tick(30));
  EXPECT_GT(scene.Position(e).Y, y + F("0.5")) << "it climbs";
  EXPECT_TRUE(scene.Kcc(e).IsGrounded);
}

TEST(AdvancedController, StopsBeforeASlopeTooSteepToWalk) {
  struct Case {
    const char* name;
    const char* cotangent;  // run per unit of rise
    bool climbs;
  };
  for (const Case& c : {Case{"40 degrees", "1.19175", true}, Case{"70 degrees", "0.36397", false}}) {
    SCOPED_TRACE(c.name);
    ControllerScene scene;
    scene.AddFloor();
    // A ramp whose face meets the floor at x = 5 and rises to y = 4. It goes on under the floor: a
    // corner of it at floor level would meet the query box (which reaches 0.1 into the floor) side-on
    // and stop the character like a wall.
    const Fixed run = F(c.cotangent);
    const Fixed top = F("5") + run * 4;
    scene.AddPolygon({{F("5") - run, F("-1")}, {top, F("-1")}, {top, F("4")}});
    scene.AddBox({top + F("5"), F("1.5")}, V("5", "2.5"));  // a plateau behind it
    scene.Build();
    const EntityHandle e = scene.AddCharacter(0, {Fixed{}, STANDING_Y}, ADVANCED);
    scene.Hold(0, RIGHT);
    ASSERT_TRUE(scene.Tick(150));
    if (c.climbs) {
      EXPECT_GT(scene.Position(e).Y, F("2"));
    } else {
      EXPECT_GT(scene.Position(e).X, F("4")) << "it walked up to the slope";
      EXPECT_LT(scene.Position(e).X, F("5") - scene.Config.ShapeExtents.X) << "and stopped short of its foot";
      EXPECT_LE(scene.Position(e).Y, STANDING_Y + F("0.05"));
    }
  }
}

// A character falling past the left face (x = 1) of a block whose top is at y = 3.
struct LedgeCase {
  const char* name;
  bool trigger;
  int32_t layer;
  const char* velocityY;
  bool grabs;
};

TEST(AdvancedController, GrabsALedgeWhileFallingButNotATriggerNorOnAHiddenLayerNorRising) {
  const LedgeCase cases[] = {
      {"falling past a solid ledge", false, 0, "-2", true},
      {"a trigger", true, 0, "-2", false},
      {"layer 8", false, 8, "-2", false},
      {"rising", false, 0, "2", false},
  };
  for (const LedgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerScene scene;
    if (c.trigger) {
      scene.Build();
      scene.AddSolid(V("3", "1.5"), V("2", "1.5"), {}, true);
    } else {
      scene.AddBox(V("3", "1.5"), V("2", "1.5"));
      scene.Statics.back().Layer = c.layer;
      scene.Build();
    }
    const EntityHandle e = scene.AddCharacter(0, V("0.63", "3.05"), ADVANCED);
    CustomKCC& kcc = scene.Kcc(e);
    kcc.State = KCCState::JUMPING;
    kcc.CharacterDirection = 1;
    kcc.Velocity.Y = F(c.velocityY);
    ASSERT_TRUE(scene.Tick());
    EXPECT_EQ(scene.Kcc(e).State == KCCState::GRABONEDGE, c.grabs);
    if (!c.grabs) continue;
    EXPECT_TRUE(scene.Kcc(e).IsGrounded);
    EXPECT_EQ(scene.Kcc(e).QueryResult.GroundStatus & 4, 4);
    const FixedVec2 hanging = scene.Position(e);
    ASSERT_TRUE(scene.Tick(30));
    EXPECT_EQ(scene.Position(e), hanging) << "hangs still; its own collider does not push it";
    ASSERT_EQ(scene.Events<EventOnPlayerUpdateLedge>().size(), 1u);
    EXPECT_TRUE(scene.Events<EventOnPlayerUpdateLedge>()[0].OnLedge);
    scene.Hold(0, WithJump(IDLE));
    ASSERT_TRUE(scene.Tick());
    EXPECT_EQ(scene.Kcc(e).State, KCCState::JUMPING) << "a jump lets go";
    EXPECT_GT(scene.Kcc(e).Velocity.Y.Raw, 0);
  }
}

TEST(AdvancedController, AFallingJumpLandsEarlyOnAOneWayPlatform) {
  struct Case {
    const char* name;
    bool oneWay;
    bool lands;
  };
  for (const Case& c : {Case{"one-way platform", true, true}, Case{"plain solid", false, false}}) {
    SCOPED_TRACE(c.name);
    ControllerScene scene;
    scene.Build();
    std::vector<lattice::ComponentData> components;
    if (c.oneWay) components.push_back(lattice::ComponentData::Of(TwoWayPlatform{}));
    scene.AddSolid(V("0", "-0.25"), V("3", "0.25"), components);  // top at y = 0
    // The query box (bottom at y = 0.1) does not reach it yet; the landing ray (down 1) does.
    const EntityHandle e = scene.AddCharacter(0, V("0", "0.65"), ADVANCED);
    scene.Kcc(e).State = KCCState::JUMPING;
    scene.Kcc(e).Velocity.Y = Fixed::FromInt(-1);
    ASSERT_TRUE(scene.Tick());
    EXPECT_EQ(scene.Kcc(e).State == KCCState::MOVING, c.lands);
  }
}

TEST(AdvancedController, LandingOnATriggerWhileFallingEndsTheJump) {
  ControllerScene scene;
  scene.Build();
  scene.AddSolid(V("0", "-0.25"), V("3", "0.25"), {}, true);
  const EntityHandle e = scene.AddCharacter(0, V("0", "0.5"), ADVANCED);  // query box 0.05 into it
  scene.Kcc(e).State = KCCState::JUMPING;
  scene.Kcc(e).Velocity.Y = Fixed::FromInt(-1);
  ASSERT_TRUE(scene.Tick());
  EXPECT_EQ(scene.Kcc(e).State, KCCState::MOVING);
}

TEST(AdvancedController, ItsRaysIgnoreLayersFromEightOn) {
  for (const int32_t layer : {0, 7, 8, 12}) {
    SCOPED_TRACE(layer);
    ControllerScene scene;
    scene.AddFloor();
    scene.Statics.back().Layer = layer;
    scene.Build();
    const EntityHandle e = scene.AddCharacter(0, {Fixed{}, STANDING_Y}, ADVANCED);
    ASSERT_TRUE(scene.Tick());
    EXPECT_TRUE(scene.Kcc(e).QueryResult.IsTouching) << "the overlap sees every layer";
    EXPECT_EQ(static_cast<bool>(scene.Kcc(e).IsGrounded), layer < 8) << "the ground ray does not";
  }
}

TEST(AdvancedController, PushesOutOnlyPenetrationsOfATenthAndMoreKeepingATenth) {
  struct Case {
    int64_t penetrationRaw;  // of the query box into the floor
    int64_t pushRaw;
  };
  const Case cases[] = {{5898, 0}, {6553, 0}, {6554, 1}, {32768, 32768 - 6553}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.penetrationRaw);
    ControllerScene scene;
    scene.AddFloor();
    scene.Build();
    const Fixed y = Fixed::FromRaw(29491 + 6553 - c.penetrationRaw);
    const EntityHandle e = scene.AddCharacter(0, {Fixed{}, y}, ADVANCED);
    ASSERT_TRUE(scene.Tick());
    const auto& contacts = scene.Spy().contacts;
    ASSERT_FALSE(contacts.empty());
    ASSERT_FALSE(contacts[0].IsLinecast);
    ASSERT_EQ(contacts[0].Hit.Penetration.Raw, c.penetrationRaw) << "fixture: the overlap's depth";
    EXPECT_EQ(scene.Position(e).Y.Raw - y.Raw, c.pushRaw);
  }
}

TEST(AdvancedController, TheGroundRayIsSignalledAsALinecast) {
  ControllerScene scene;
  scene.AddFloor();
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, {Fixed{}, STANDING_Y}, ADVANCED);
  ASSERT_TRUE(scene.Tick());
  ASSERT_EQ(scene.Spy().contacts.size(), 2u);
  EXPECT_FALSE(scene.Spy().contacts[0].IsLinecast) << "the overlap contact, from the push-out";
  EXPECT_TRUE(scene.Spy().contacts[1].IsLinecast);
  EXPECT_EQ(scene.Spy().contacts[1].Character, e);
  EXPECT_EQ(scene.Spy().contacts[1].Hit.Normal, V("0", "1"));
}

TEST(AdvancedController, JumpsIntoTheJumpingStateAndLandsBackInMoving) {
  ControllerScene scene;
  scene.AddFloor();
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, {Fixed{}, STANDING_Y}, ADVANCED);
  ASSERT_TRUE(scene.Tick(2));
  scene.Hold(0, WithJump(IDLE));
  ASSERT_TRUE(scene.Tick());
  EXPECT_EQ(scene.Kcc(e).State, KCCState::JUMPING);
  EXPECT_FALSE(scene.Kcc(e).IsGrounded);
  EXPECT_EQ(scene.Events<EventOnJump>().size(), 1u);
  scene.Hold(0, IDLE);
  Fixed apex = scene.Position(e).Y;
  int ticks = 0;
  while (scene.Kcc(e).State == KCCState::JUMPING && ticks < 120) {
    ASSERT_TRUE(scene.Tick());
    apex = FPMath::Max(apex, scene.Position(e).Y);
    ++ticks;
  }
  EXPECT_EQ(scene.Kcc(e).State, KCCState::MOVING);
  EXPECT_GT(apex - STANDING_Y, F("2.3")) << "about the configured 2.5";
  ASSERT_TRUE(scene.Tick(5));
  EXPECT_TRUE(scene.Kcc(e).IsGrounded);
  EXPECT_LE(FPMath::Abs(scene.Position(e).Y - STANDING_Y), F("0.02"));
}

}  // namespace
}  // namespace game::testing
