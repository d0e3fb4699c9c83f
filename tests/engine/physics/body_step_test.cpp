// The body step: gravity, impulses and forces, and resolution against static and kinematic colliders.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "engine/physics/body_step.h"
#include "scene_builder.h"

namespace lattice::test {
namespace {

constexpr Fixed DT = Fixed::FromRatio(1, 60);

// One body (entity 100, a box of half size 0.5) in a scene: the body's collider is the world's last
// entity collider.
struct BodyScene {
  SceneBuilder Scene;
  Transform2D Transform;
  PhysicsBody2D Body;
  Collider2D Collider;
  BodyStepSettings2D Settings;

  BodyScene(long double x, long double y) {
    Transform = At(x, y);
    Collider.Shape = Box(0.5, 0.5);
    Settings.DeltaTime = DT;
  }
  CollisionWorld2D& Build() {
    Scene.Entity(100, Collider.Shape, Transform, true);
    return Scene.Build();
  }
  void Step(CollisionWorld2D& world, int steps = 1) {
    const BodyRef2D ref{
        {100, 1}, &Transform, &Body, &Collider, static_cast<int32_t>(Scene.entities.size()) - 1};
    for (int i = 0; i < steps; ++i)
      StepBodies(world, std::span(&ref, 1), Settings);
  }
};

TEST(PhysicsBodyStep, AFallingBoxComesToRestOnTheFloorWithoutSinking) {
  for (const long double startSpeed : {0.0L, -600.0L}) {  // the second covers 10 units per step
    BodyScene s(0, 6);
    s.Body.Velocity = V(0, startSpeed);
    s.Scene.Static(Box(10, 0.05), At(0, -0.05));
    CollisionWorld2D& world = s.Build();
    for (int i = 0; i < 120; ++i) {
      s.Step(world);
      ASSERT_GE(s.Transform.Position.Y.Raw, F(0.5).Raw - 2)
          << "step " << i << " speed " << static_cast<double>(startSpeed);
    }
    EXPECT_LE(s.Transform.Position.Y.Raw, F(0.5).Raw + 2);
    EXPECT_EQ(s.Body.Velocity, FixedVec2{});
    EXPECT_NE(s.Body.Contacts & BodyContacts::GROUND, 0u);
  }
}

TEST(PhysicsBodyStep, ImpulsesAndForcesChangeVelocityOnceByTheirValueOverMass) {
  BodyScene s(0, 0);
  s.Body.Flags = BodyFlags::IGNORE_GRAVITY;
  s.Body.Mass = F(2);
  CollisionWorld2D& world = s.Build();
  s.Body.AddLinearImpulse(V(4, 0));
  s.Body.AddForce(V(0, 120));  // 120 / 2 * (1/60) = 1 unit/s
  s.Step(world);
  EXPECT_EQ(s.Body.Velocity.X, F(2));
  EXPECT_NEAR(static_cast<double>(L(s.Body.Velocity.Y)), 1.0, 1e-3);  // 1/60 rounds down to raw 1092
  EXPECT_EQ(s.Body.Impulse, FixedVec2{});
  EXPECT_EQ(s.Body.Force, FixedVec2{});
  const FixedVec2 before = s.Body.Velocity;
  s.Step(world);
  EXPECT_EQ(s.Body.Velocity, before) << "the impulse acts once";
}

TEST(PhysicsBodyStep, AKinematicWallStopsASlidingBoxButTriggersAndBodiesDoNot) {
  BodyScene s(0, 0.5);
  s.Body.Velocity = V(6, 0);
  s.Scene.Static(Box(20, 0.5), At(0, -0.5));
  s.Scene.Static(Box(0.25, 3), At(1.5, 2), 0, true);  // a trigger in the way
  s.Scene.Entity(5, Box(0.25, 3), At(2.5, 2), true);  // another body in the way
  s.Scene.Entity(7, Box(0.5, 3), At(4.5, 2));         // the kinematic wall, left face at x = 4
  CollisionWorld2D& world = s.Build();
  uint32_t touched = 0;
  for (int i = 0; i < 90; ++i) {
    s.Step(world);
    touched |= s.Body.Contacts;
  }
  // A move stops at the contact, rounded toward the start: at most one raw unit short.
  EXPECT_LE(std::llabs(s.Transform.Position.X.Raw - F(3.5).Raw), 1);
  EXPECT_EQ(s.Body.Velocity.X.Raw, 0);
  EXPECT_EQ(touched, BodyContacts::WALL | BodyContacts::GROUND);

  // The world follows the body: an overlap at its new place finds it.
  std::array<Hit2D, 4> hits;
  const QueryCount count =
      world.Overlap(Box(0.1, 0.1), At(3.5, 0.5), ALL_LAYERS, QueryOptions::HIT_DYNAMICS, hits);
  ASSERT_EQ(count.Count, 1);
  EXPECT_EQ(hits[0].Entity, (EntityHandle{100, 1}));
}

TEST(PhysicsBodyStep, FrictionDragFreezeAndDisabledFlags) {
  {
    BodyScene s(0, 0.5);
    s.Body.Velocity = V(3, 0);
    s.Body.Friction = F(0.5);  // 0.5 * 20 / 60 = 1/6 unit/s per step
    s.Scene.Static(Box(20, 0.5), At(0, -0.5));
    CollisionWorld2D& world = s.Build();
    s.Step(world, 2);  // the first step finds the ground
    EXPECT_NEAR(static_cast<double>(L(s.Body.Velocity.X)), 3.0 - 2.0 / 6.0, 1e-3);
    s.Step(world, 30);
    EXPECT_EQ(s.Body.Velocity.X.Raw, 0);
  }
  {
    BodyScene s(0, 10);
    s.Body.Flags = BodyFlags::FREEZE_Y;
    s.Body.Velocity = V(1, 5);
    CollisionWorld2D& world = s.Build();
    s.Step(world, 60);
    EXPECT_EQ(s.Transform.Position.Y, F(10));
    EXPECT_NEAR(static_cast<double>(L(s.Transform.Position.X)), 1.0, 1e-3);
  }
  {
    BodyScene s(0, 10);
    s.Body.Flags = BodyFlags::IGNORE_GRAVITY;
    s.Body.Drag = F(6);  // loses a tenth per step
    s.Body.Velocity = V(10, 0);
    CollisionWorld2D& world = s.Build();
    s.Step(world);
    EXPECT_NEAR(static_cast<double>(L(s.Body.Velocity.X)), 9.0, 1e-3);
  }
  {
    BodyScene s(0, 10);
    s.Body.Flags = BodyFlags::DISABLED;
    s.Body.AddLinearImpulse(V(1, 1));
    CollisionWorld2D& world = s.Build();
    s.Step(world, 10);
    EXPECT_EQ(s.Transform.Position, V(0, 10));
    EXPECT_EQ(s.Body.Impulse, V(1, 1));
  }
}

}  // namespace
}  // namespace lattice::test
