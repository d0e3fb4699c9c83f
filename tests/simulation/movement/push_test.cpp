// Push: a character holding the push button shoves the physics bodies it runs into.
#include <gtest/gtest.h>

#include "engine/physics/frame/physics_frame.h"
#include "simulation/movement/controller_scene.h"

namespace game::testing {
namespace {

const Fixed DT = Fixed::FromRatio(1, 60);

// A body that keeps still (the body step leaves it alone) so that its accumulated impulse can be read.
lattice::PhysicsBody2D HeldBody() {
  lattice::PhysicsBody2D body;
  body.Flags = lattice::BodyFlags::DISABLED;
  return body;
}

TEST(Push, ShovesABodyAtBodyHeightOnlyWhileMovingTowardItWithTheButtonHeld) {
  struct Case {
    const char* name;
    const char* halfHeight;  // of the character
    const char* bodyHalfHeight;
    bool bodyOnTheRight;
    WireInput input;
    const char* velocityX;
    int pushed;  // the sign of the impulse, 0 for none
  };
  const Case cases[] = {
      {"running right into it", "0.45", "0.5", true, WithPush(RIGHT), "3", 1},
      {"running left into it", "0.45", "0.5", false, WithPush(LEFT), "-3", -1},
      {"without the button", "0.45", "0.5", true, RIGHT, "3", 0},
      {"standing still", "0.45", "0.5", true, WithPush(IDLE), "0", 0},
      {"moving away", "0.45", "0.5", true, WithPush(LEFT), "-3", 0},
      {"a tall character at the body's height", "1", "0.9", true, WithPush(RIGHT), "3", 1},
      {"a tall character touching it with its feet", "1", "0.2", true, WithPush(RIGHT), "3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerScene scene;
    scene.Config.ShapeExtents.Y = F(c.halfHeight);
    scene.Tunings.Push.Force = F("1.5");
    scene.AddFloor();
    scene.Build();
    ASSERT_TRUE(scene.Tick());  // a button held from tick 0 never counts as down
    // The body's near face at x = +-1, the character 0.02 into it, both standing on the floor.
    const Fixed bodyHalf = F(c.bodyHalfHeight);
    const Fixed side = c.bodyOnTheRight ? lattice::FixedConst::One : lattice::FixedConst::MinusOne;
    const EntityHandle body = scene.AddSolid({side * F("1.5"), bodyHalf}, {F("0.5"), bodyHalf},
                                             {lattice::ComponentData::Of(HeldBody())});
    const Fixed characterX = side * (F("1") - scene.Config.ShapeExtents.X + F("0.02"));
    const EntityHandle e = scene.AddCharacter(0, {characterX, scene.Config.ShapeExtents.Y - F("0.01")});
    scene.Give<Push>(e);
    scene.Kcc(e).Velocity.X = F(c.velocityX);
    scene.Hold(0, c.input);
    ASSERT_TRUE(scene.Tick());
    const FixedVec2 impulse = scene.View().Get<lattice::PhysicsBody2D>(body).Impulse;
    EXPECT_EQ(impulse, (FixedVec2{scene.Tunings.Push.Force * int64_t{c.pushed}, Fixed{}}));
    if (c.pushed != 0) {
      // The pusher's velocity became the impulse; this tick's Move then accelerated it again.
      EXPECT_EQ(scene.Kcc(e).Velocity.X, side * (scene.Tunings.Push.Force + scene.Config.Acceleration * DT));
    }
  }
}

TEST(Push, OnlyTheCharacterThatTouchesTheBodyPushes) {
  ControllerScene scene;
  scene.Tunings.Push.Force = F("1.5");
  scene.AddFloor();
  scene.Build();
  ASSERT_TRUE(scene.Tick());
  const EntityHandle body =
      scene.AddSolid(V("1.5", "0.5"), V("0.5", "0.5"), {lattice::ComponentData::Of(HeldBody())});
  const EntityHandle toucher = scene.AddCharacter(0, V("0.67", "0.44"));  // touching it, not pushing
  scene.Give<Push>(toucher);
  const EntityHandle pusher = scene.AddCharacter(1, V("-20", "0.44"));  // far away, pushing
  scene.Give<Push>(pusher);
  const EntityHandle control = scene.AddCharacter(2, V("-30", "0.44"));
  for (EntityHandle e : {toucher, pusher, control})
    scene.Kcc(e).Velocity.X = F("3");
  scene.Hold(0, RIGHT);
  scene.Hold(1, WithPush(RIGHT));
  scene.Hold(2, RIGHT);
  ASSERT_TRUE(scene.Tick());
  EXPECT_EQ(scene.View().Get<lattice::PhysicsBody2D>(body).Impulse, FixedVec2{});
  EXPECT_EQ(scene.Kcc(pusher).Velocity, scene.Kcc(control).Velocity)
      << "the far pusher keeps its own velocity";
}

TEST(Push, TheNextPhysicsStepTurnsTheImpulseIntoVelocity) {
  ControllerScene scene;
  scene.Tunings.Push.Force = F("1.5");
  scene.AddFloor();
  scene.Build();
  ASSERT_TRUE(scene.Tick());
  lattice::PhysicsBody2D crate;
  crate.Mass = Fixed::FromInt(2);
  crate.Flags =
      lattice::BodyFlags::IGNORE_GRAVITY;  // hovering just above the floor: nothing but the push moves it
  const EntityHandle body =
      scene.AddSolid(V("1.5", "0.51"), V("0.5", "0.5"), {lattice::ComponentData::Of(crate)});
  const EntityHandle e = scene.AddCharacter(0, V("0.67", "0.44"));
  scene.Give<Push>(e);
  scene.Kcc(e).Velocity.X = F("3");
  scene.Hold(0, WithPush(RIGHT));
  ASSERT_TRUE(scene.Tick());
  ASSERT_EQ(scene.View().Get<lattice::PhysicsBody2D>(body).Impulse, V("1.5", "0"));
  scene.Hold(0, IDLE);
  scene.Position(e) = V("-5", "0.44");
  ASSERT_TRUE(scene.Tick());
  EXPECT_GT(scene.View().Get<lattice::PhysicsBody2D>(body).Velocity.X.Raw, 0);
  EXPECT_GT(scene.Position(body).X, F("1.5"));
}

}  // namespace
}  // namespace game::testing
