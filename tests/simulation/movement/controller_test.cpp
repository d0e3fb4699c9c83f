/*
 * Runs the real simulation tick by tick in tiny scenes and checks the controller's velocity,
 * position, contacts and events against values worked out in the same fixed-point arithmetic,
 * mostly by exact equality. A test first sets up statics and tuning, then calls Build, which
 * copies them into the asset database and creates the frame, and only then adds characters, which
 * live in that frame. Velocity is often written straight into a character between ticks to force a
 * situation. Held input stays in force until the next Hold. Events cover only the last tick, while
 * the spy's lists grow over the whole test.
 */
#include <gtest/gtest.h>

#include "engine/fixed/fixed_math.h"
#include "simulation/movement/controller_scene.h"

namespace game::testing {
namespace {

namespace FPMath = lattice::FPMath;

// The default box is 0.35 by 0.45 (half extents); standing on the floor with 0.01 of overlap.
const Fixed STANDING_Y = Fixed::FromRaw(29491 - 655);

// gtest builds a new fixture for each test, so no frame, held input or spy record carries over
// from one to the next.
struct Controller : ::testing::Test {
  ControllerScene scene;
};

TEST_F(Controller, RunsAndBrakesAtTheConfiguredRates) {
  scene.AddFloor();
  scene.Build();
  const EntityHandle runner = scene.AddCharacter(0, {Fixed{}, STANDING_Y});
  const Fixed dt = Fixed::FromRatio(1, 60);
  scene.Hold(0, RIGHT);
  ASSERT_TRUE(scene.Tick()) << scene.error;
  EXPECT_TRUE(scene.Kcc(runner).IsGrounded);
  // From rest, one tick adds exactly one acceleration step, computed here with the same truncated
  // dt.
  EXPECT_EQ(scene.Kcc(runner).Velocity.X, scene.Config.Acceleration * dt);
  ASSERT_TRUE(scene.Tick(30));
  EXPECT_EQ(scene.Kcc(runner).Velocity.X, scene.Config.MaxSpeed) << "capped at the speed limit";
  scene.Hold(0, IDLE);
  ASSERT_TRUE(scene.Tick());
  EXPECT_EQ(scene.Kcc(runner).Velocity.X, scene.Config.MaxSpeed - scene.Config.Braking * dt);
  ASSERT_TRUE(scene.Tick(30));
  EXPECT_EQ(scene.Kcc(runner).Velocity.X.Raw, 0);
  EXPECT_GT(scene.Position(runner).X, Fixed::FromInt(3));
}

TEST_F(Controller, JumpReachesTheApexItsImpulseImpliesAndLands) {
  scene.AddFloor();
  scene.Build();
  const EntityHandle jumper = scene.AddCharacter(0, {Fixed{}, STANDING_Y});
  // This tick lets the character register the floor before jump is pressed, because the launch
  // under test is a ground jump.
  ASSERT_TRUE(scene.Tick());
  scene.Hold(0, WithJump(IDLE));
  ASSERT_TRUE(scene.Tick());
  // v = sqrt(2 * 2.5 * 30), from the raw formula.
  const Fixed launch = FPMath::Sqrt(Fixed::FromRaw((scene.Config.JumpImpulse.Raw * 30 * 65536) >> 15));
  // With an impulse of 2.5 the raw argument is 163840 * 30 * 65536 >> 15 = 9830400, which is
  // 150.0, so the launch speed is about 12.25. The press tick itself takes no gravity off it.
  EXPECT_EQ(scene.Kcc(jumper).Velocity.Y, launch);
  EXPECT_EQ(scene.Events<EventOnJump>().size(), 1u);
  const Fixed start = scene.Position(jumper).Y;
  Fixed apex = start;
  // Follows the rise with jump still held. The limit of 60 ticks ends the loop if the speed never
  // drops, and the i == 0 clause guarantees at least one step.
  for (int i = 0; i < 60 && (scene.Kcc(jumper).Velocity.Y.Raw > 0 || i == 0); ++i) {
    ASSERT_TRUE(scene.Tick());
    apex = FPMath::Max(apex, scene.Position(jumper).Y);
  }
  // The same integration by hand: the first step still touches the floor (push-out of 0.9 of what is
  // left of the overlap, no gravity), then gravity takes |g| dt off the speed before each step.
  const Fixed dt = Fixed::FromRatio(1, 60);
  // 29491 raw is the half height 0.45, so it is also the centre height at which the box just
  // touches y = 0. Whatever start lacks of it is the remaining overlap.
  const int64_t overlap = 29491 - start.Raw;
  Fixed y = start + Fixed::FromRaw((overlap * 58983) >> 16) + launch * dt;
  Fixed v = launch;
  Fixed expected = y;
  // Gravity takes about 0.5 off the speed per step, so 12.25 turns negative on the 25th step and
  // ends the loop. That last step lowers y, which is why the maximum is kept rather than the final
  // value.
  while (v.Raw > 0) {
    v = FPMath::MoveTowards(v, -scene.Config.MaxVerticalSpeed, Fixed::FromInt(30) * dt);
    // Speeds of up to 6552 raw, about 0.1, count as zero. Without this line the hand calculation
    // would part from the controller near the apex.
    if (FPMath::Abs(v).Raw <= 6552) v = Fixed{};
    y += v * dt;
    expected = FPMath::Max(expected, y);
  }
  EXPECT_LE(FPMath::Abs(apex - expected).Raw, 3) << apex.Raw << " vs " << expected.Raw;
  // Within a step of the height the impulse names.
  EXPECT_LE(FPMath::Abs(apex - start - scene.Config.JumpImpulse), launch * dt);
  scene.Hold(0, IDLE);
  ASSERT_TRUE(scene.Tick(90));
  EXPECT_TRUE(scene.Kcc(jumper).IsGrounded);
  EXPECT_EQ(scene.Kcc(jumper).Velocity.Y.Raw, 0);
  // The tolerance of 1000 raw is about 0.015 units, which leaves room for the small overlap a
  // standing character keeps with the floor.
  EXPECT_NEAR(static_cast<double>(scene.Position(jumper).Y.Raw), 29491.0, 1000.0) << "back on the floor";
}

TEST_F(Controller, PushOutLiftsByNineTenthsOfThePenetrationOnFlatGround) {
  scene.AddFloor();
  scene.Build();
  const EntityHandle sunk =
      scene.AddCharacter(0, {Fixed{}, Fixed::FromRaw(29491 - 6554)});  // 0.1 into the floor
  ASSERT_TRUE(scene.Tick());
  const CustomKCC& kcc = scene.Kcc(sunk);
  // 58983 raw is 0.9. The push is (6554 * 58983) >> 16 = 5898, which takes the centre from 22937
  // to 28835 and leaves 656 raw of overlap, about 0.01.
  EXPECT_EQ(scene.Position(sunk).Y.Raw, 29491 - 6554 + ((6554 * 58983) >> 16));
  EXPECT_EQ(kcc.QueryResult.Angle.Raw, 0);
  // The stored normal points down into the ground, and angle 0 means flat floor. A ceiling
  // therefore gives an angle near 180.
  EXPECT_EQ(kcc.QueryResult.Normal, V("0", "-1"));
  EXPECT_TRUE(kcc.IsGrounded);
  EXPECT_EQ(kcc.QueryResult.GroundStatus, 3) << "the contact is under the centre";
}

TEST_F(Controller, ANearlyVerticalWallPushesOnlySideways) {
  // A wall whose face leans so that its normal is (0.9988, 0.05): its Y part is below 6552 raw.
  scene.AddPolygon({V("-3", "-2"), V("0", "-2"), V("0.2", "2"), V("-3", "2")});
  scene.Build();
  // At y = 0 the leaning face is at x = 0.1 and the box's left side at 0.05, so they overlap from
  // the first tick.
  const EntityHandle e = scene.AddCharacter(0, V("0.4", "0"));  // overlapping the face, in the air
  const FixedVec2 before = scene.Position(e);
  ASSERT_TRUE(scene.Tick());
  ASSERT_FALSE(scene.Spy().contacts.empty());
  const lattice::Hit2D hit = scene.Spy().contacts[0].Hit;
  ASSERT_NE(hit.Normal.X.Raw, 0);
  ASSERT_LE(FPMath::Abs(hit.Normal.Y).Raw, 6552) << "fixture: the face must be near-vertical";
  const Fixed dt = Fixed::FromRatio(1, 60);
  EXPECT_GT(scene.Position(e).X, before.X);
  // Uses the velocity after the tick, since gravity is added before the move. A vertical push from
  // the lean of the face would break this equality.
  EXPECT_EQ(scene.Position(e).Y, before.Y + scene.Kcc(e).Velocity.Y * dt)
      << "only gravity moved it vertically";
  EXPECT_EQ(scene.Kcc(e).QueryResult.Normal.Y.Raw, 0);
}

TEST_F(Controller, StopsAtAWallInTheAirAndACeilingCutsTheRise) {
  scene.AddBox(V("2", "5"), V("1", "10"));   // wall from x = 1
  scene.AddBox(V("-10", "6"), V("3", "1"));  // ceiling from y = 5 above x in -13..-7
  scene.Build();
  const EntityHandle flyer = scene.AddCharacter(0, V("0.6", "3"));  // 0.05 into the wall
  scene.Kcc(flyer).Velocity = V("6", "0");
  scene.Hold(0, RIGHT);
  ASSERT_TRUE(scene.Tick());
  EXPECT_EQ(scene.Kcc(flyer).InputSpeed.Raw, 0);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(scene.Tick());
    // At x = 0.66 the right side of the box is at 1.01, so at most 0.01 of overlap with the face
    // at x = 1 is accepted.
    EXPECT_LE(scene.Position(flyer).X, V("0.66", "0").X) << "never goes into the wall";
  }
  const EntityHandle riser = scene.AddCharacter(1, {Fixed::FromInt(-10), F("4.56")});  // head 0.01 into it
  scene.Kcc(riser).Velocity = V("0", "8");
  ASSERT_TRUE(scene.Tick());
  EXPECT_GT(scene.Kcc(riser).QueryResult.Angle, Fixed::FromInt(135));
  EXPECT_LE(scene.Kcc(riser).Velocity.Y.Raw, 0) << "the head hit the ceiling: the next Move cut the rise";
}

TEST_F(Controller, StandsOnAndRidesAnotherCharacter) {
  scene.AddFloor();
  scene.Build();
  const EntityHandle below = scene.AddCharacter(0, {Fixed{}, STANDING_Y});
  // One full box height above the lower character, less 655 raw, so the two overlap by 0.01 and
  // are in contact at once.
  const EntityHandle above = scene.AddCharacter(1, {Fixed{}, STANDING_Y + Fixed::FromRaw(2 * 29491 - 655)});
  ASSERT_TRUE(scene.Tick(5));
  EXPECT_TRUE(scene.Kcc(above).IsGrounded);
  // Both speeds are set by hand after settling, so the carry is known: 4 / 60 * 0.75, about 0.05
  // units. The expected value uses the carrier's speed from before this tick's acceleration.
  scene.Kcc(below).Velocity = V("4", "0");
  scene.Kcc(above).Velocity = {};
  const Fixed x = scene.Position(above).X;
  scene.Hold(0, RIGHT);
  ASSERT_TRUE(scene.Tick());
  const Fixed carried = (Fixed::FromInt(4) * Fixed::FromRatio(1, 60)) * Fixed::FromRaw(49152);
  EXPECT_EQ(scene.Position(above).X - x, carried) << "0.75 of the carrier's speed";
}

TEST_F(Controller, AnEdgeContactSetsGroundStatusAndTheEdgeEvent) {
  scene.AddBox(V("-5", "-1"), V("5", "1"));  // floor ending at x = 0
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, {F("0.3"), STANDING_Y});  // 0.05 of the box over the floor
  ASSERT_TRUE(scene.Tick());
  const uint8_t status = scene.Kcc(e).QueryResult.GroundStatus;
  // Either edge value passes; what matters is that it is not 3, the status of a contact under the
  // centre.
  EXPECT_TRUE(status == 1 || status == 2) << int{status};
  ASSERT_EQ(scene.Events<EventOnPlayerUpdateEdge>().size(), 1u);
  EXPECT_TRUE(scene.Events<EventOnPlayerUpdateEdge>()[0].OnEdge);
}

TEST_F(Controller, SqueezeGuardStopsAndThenSnapsBack) {
  scene.AddFloor();
  // A ceiling whose underside slopes down to the right, normal (-0.6, -0.8): a wedge with the floor.
  scene.AddPolygon({V("-2", "2"), V("2", "-1"), V("2", "3"), V("-2", "3")});
  scene.Build();
  // The box's top right corner is at about (-0.5, 0.89), where the sloping underside is at 2 -
  // 0.75 * 1.5 = 0.875, so floor and ceiling both touch it on the first tick.
  const EntityHandle e = scene.AddCharacter(0, {F("-0.85"), STANDING_Y});
  scene.Hold(0, RIGHT);
  scene.Kcc(e).Velocity = V("3", "0");
  ASSERT_TRUE(scene.Tick());
  const FixedVec2 stored = scene.Kcc(e).LastPosition;
  ASSERT_NE(stored, FixedVec2{}) << "the first tick of the squeeze stores the position";
  ASSERT_TRUE(scene.Tick());
  // Snapped back at the guard; only the gravity of this tick (the wedge is too steep to stand in) moved
  // it afterwards.
  EXPECT_EQ(scene.Position(e).X, stored.X);
  EXPECT_EQ(scene.Position(e).Y, stored.Y + scene.Kcc(e).Velocity.Y * Fixed::FromRatio(1, 60));
  EXPECT_EQ(scene.Kcc(e).InputSpeed.Raw, 0);
}

TEST_F(Controller, FastMotionIsSweptAndTheCorrectionSignalled) {
  scene.Config.CCDVelocityThreshold = Fixed::FromInt(10);
  scene.AddFloor();
  scene.Build();
  // At speed 19 one tick covers about 0.32 units, more than the 0.2 gap, so an unswept move would
  // end inside the floor.
  const EntityHandle faller = scene.AddCharacter(0, {Fixed{}, F("0.65")});  // 0.2 above the floor
  scene.Kcc(faller).Velocity = V("0", "-19");
  ASSERT_TRUE(scene.Tick());
  ASSERT_EQ(scene.Spy().corrections.size(), 1u);
  EXPECT_EQ(scene.Spy().corrections[0], faller);
  // 29491 >> 1 is 14745 raw, about 0.225, which is lower than the standing height of about 0.44.
  EXPECT_EQ(scene.Position(faller).Y.Raw, 29491 >> 1) << "placed half a half-height above the contact";
  EXPECT_EQ(scene.Kcc(faller).Velocity.Y.Raw, 0);
  const EntityHandle slow = scene.AddCharacter(1, {Fixed::FromInt(5), F("3")});
  scene.Kcc(slow).Velocity = V("0", "-5");
  ASSERT_TRUE(scene.Tick());
  // The spy never clears its list, so a count still at 1 shows that neither character caused a
  // correction in this tick.
  EXPECT_EQ(scene.Spy().corrections.size(), 1u) << "below the threshold nothing is swept";
}

TEST_F(Controller, CatchUpRaisesTheLimitOfThoseBehindToElevenTenths) {
  scene.AddFloor();
  scene.Build();
  const EntityHandle leader = scene.AddCharacter(0, {Fixed::FromInt(20), STANDING_Y});
  const EntityHandle behind = scene.AddCharacter(1, {Fixed{}, STANDING_Y});
  const EntityHandle level = scene.AddCharacter(2, {Fixed::FromInt(20), STANDING_Y});
  scene.Hold(1, RIGHT);
  ASSERT_TRUE(scene.Tick());
  // The limit rises gradually, by 1/60 after the first tick, and does not jump to its full bonus.
  EXPECT_EQ(scene.Kcc(behind).MaxSpeed, scene.Config.MaxSpeed + Fixed::FromRatio(1, 60));
  EXPECT_EQ(scene.Kcc(leader).MaxSpeed, scene.Config.MaxSpeed);
  EXPECT_EQ(scene.Kcc(level).MaxSpeed, scene.Config.MaxSpeed) << "level with the leader: no bonus";
  ASSERT_TRUE(scene.Tick(40));
  // 72089 raw is 1.1, the ceiling of the bonus. The leader is still far ahead after these ticks,
  // so the raise has stopped at the cap and not for lack of distance.
  EXPECT_EQ(scene.Kcc(behind).MaxSpeed, scene.Config.MaxSpeed * Fixed::FromRaw(72089));
  EXPECT_EQ(scene.Kcc(behind).Velocity.X, scene.Config.MaxSpeed * Fixed::FromRaw(72089));
}

TEST_F(Controller, FacingFollowsInputVelocityAndTheJumpButton) {
  scene.AddFloor();
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, {Fixed{}, STANDING_Y});
  // Gives nothing when the last tick raised no facing event, which keeps "no event" apart from
  // "faces left".
  auto facing = [&]() -> std::optional<bool> {
    const auto events = scene.Events<EventOnPlayerUpdateDirection>();
    if (events.empty()) return std::nullopt;
    return static_cast<bool>(events.back().IsRight);
  };
  ASSERT_TRUE(scene.Tick());
  EXPECT_FALSE(facing().has_value()) << "standing still, no input: nothing to say";
  scene.Kcc(e).Velocity = V("3", "0");
  ASSERT_TRUE(scene.Tick());
  EXPECT_EQ(facing(), true) << "no input: the velocity decides";
  // The velocity is set again before each case because the previous tick has already changed it.
  scene.Kcc(e).Velocity = V("3", "0");
  scene.Hold(0, LEFT);
  ASSERT_TRUE(scene.Tick());
  EXPECT_GT(scene.Kcc(e).Velocity.X.Raw, 0) << "still sliding right";
  EXPECT_EQ(facing(), false) << "input left: faces left";
  scene.Kcc(e).Velocity = V("3", "0");
  scene.Hold(0, WithJump(LEFT));
  ASSERT_TRUE(scene.Tick());
  EXPECT_EQ(facing(), true) << "jump held: the velocity decides, not the input";
  // The tick's events in their order: the jump (pressed on the ground), grounded, speed, ledge, edge,
  // then the facing.
  EXPECT_EQ(scene.EventOrder(), (std::vector<lattice::EventId>{13, 10, 9, 11, 12, 14}));
}

TEST_F(Controller, NothingMovesAndNoCharacterEventIsRaisedWhileInputIsDisabled) {
  scene.Build();  // no floor: a running map would make it fall
  const EntityHandle e = scene.AddCharacter(0, V("1", "5"));
  // This must follow Build, which switches input on.
  scene.View().Globals<Globals>().InputEnabled = false;
  scene.Hold(0, WithJump(RIGHT));
  // The event checks below see only the last of these ten ticks, while the position check covers
  // them all.
  ASSERT_TRUE(scene.Tick(10));
  EXPECT_EQ(scene.Position(e), V("1", "5"));
  EXPECT_TRUE(scene.Events<EventOnPlayerUpdateSpeed>().empty());
  EXPECT_TRUE(scene.Events<EventOnJump>().empty());
  EXPECT_TRUE(scene.Events<EventOnPlayerUpdateDirection>().empty());
}

TEST_F(Controller, ChangeKccSwapsTheBehaviourByPathAndIgnoresUnknownPaths) {
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, V("0", "5"));
  lattice::SimFrame frame = scene.View();
  CustomKCC& kcc = scene.Kcc(e);
  // Clearing the reference first makes both outcomes visible: it must stay null after the unknown
  // path and be set after the known one.
  kcc.Behavior = {};
  EXPECT_FALSE(ApplyChangeKCC(frame, kcc, "kcc/none"));
  EXPECT_TRUE(kcc.Behavior.IsNull());
  EXPECT_TRUE(ApplyChangeKCC(frame, kcc, ControllerScene::BEHAVIOUR));
  EXPECT_EQ(kcc.Behavior, lattice::AssetRef::FromPath(ControllerScene::BEHAVIOUR));
  // No tick has run here, so this flat-ground normal does not come from a contact.
  EXPECT_EQ(kcc.QueryResult.Normal, V("0", "-1"));
}

TEST_F(Controller, ACharacterWithoutAConfigStopsTheTickWithAClearMessage) {
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, V("0", "5"));
  scene.Kcc(e).Config = {};
  EXPECT_FALSE(scene.Tick());
  // Matches only part of the message, so the rest of its wording can change freely.
  EXPECT_NE(scene.error.find("needs a controller config"), std::string::npos) << scene.error;
}

}  // namespace
}  // namespace game::testing
