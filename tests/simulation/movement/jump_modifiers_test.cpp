// The jump modifiers at the edges of their windows, on the smallest scenes.
#include <gtest/gtest.h>

#include "engine/fixed/fixed_math.h"
#include "simulation/movement/controller_scene.h"

namespace game::testing {
namespace {

namespace FPMath = lattice::FPMath;

// Checks the jump modifiers by running small controller scenes a few ticks at a time and reading
// the components and events left behind. The window tests first run a dry scene to learn the tick
// of landing or of leaving the ledge, then build an identical scene and place the press relative
// to that tick, so they depend on equal scenes behaving equally. The tests of added velocity put a
// plain character beside the modified one, so that gravity and acceleration cancel in the
// difference. Presses mostly go through TapOnce, which releases the buttons so that a later call
// makes a new press.
const Fixed STANDING_Y = Fixed::FromRaw(29491 - 655);
const Fixed DT = Fixed::FromRatio(1, 60);

// Runs one tick with `input` held on slot 0, then lets go of every button (the direction stays).
void TapOnce(ControllerScene& scene, WireInput input) {
  scene.Hold(0, input);
  // A failed ASSERT_ returns from this helper only, not from the calling test. Exactly one tick
  // runs here, so velocity and events read right after the call belong to the press tick.
  ASSERT_TRUE(scene.Tick()) << scene.error;
  // The parameter is a copy, so clearing the buttons leaves the caller's input as it was.
  input.Jump = input.Dash = input.Push = false;
  scene.Hold(0, input);
}

// Tick count until the character's first grounded tick (that tick included).
int TicksUntilGrounded(ControllerScene& scene, EntityHandle e, int limit = 200) {
  // Counting starts at 1, so a character that is grounded after the very next tick gives 1. A
  // stopped tick and an exhausted limit both give -1, which callers catch by requiring a positive
  // result.
  for (int i = 1; i <= limit; ++i) {
    if (!scene.Tick()) return -1;
    if (scene.Kcc(e).IsGrounded) return i;
  }
  return -1;
}

// A character 6 units above the floor with a 20-tick jump buffer, ticks past the session's first 30.
struct BufferDrop {
  ControllerScene scene;
  EntityHandle character;
  BufferDrop(int32_t threshold = 20) {
    scene.Tunings.JumpInputBuffer.JumpTicksThreshold = threshold;
    scene.AddFloor();
    scene.Build();
    // ASSERT_ contains a return statement that a constructor cannot hold, hence EXPECT_. The
    // character is added after these ticks 0 to 29, so the first tick it lives through is number
    // 30.
    EXPECT_TRUE(scene.Tick(30));
    character = scene.AddCharacter(0, V("0", "6"));
    scene.Give<JumpInputBuffer>(character);
  }
};

TEST(JumpInputBuffer, APressTwentyTicksBeforeLandingJumpsOnTheLandingTickAndTwentyOneDoesNot) {
  BufferDrop dry;
  const int landing = TicksUntilGrounded(dry.scene, dry.character);
  // The earlier press needs landing - 22 ticks before it, which must not go negative and must
  // leave the character time to pick up falling speed. With a landing count of 26 that is 4 ticks.
  // A -1 from the helper fails here too.
  ASSERT_GT(landing, 25) << "fixture: the fall must outlast the buffer";

  for (const int early : {20, 21}) {
    SCOPED_TRACE(early);
    BufferDrop run;
    // The press falls on tick landing - early of the fall. With a landing count of 40 and early =
    // 20, 19 ticks run here, the tap is the 20th, 19 more reach the 39th, and the landing is the
    // 40th, exactly 20 ticks after the press.
    ASSERT_TRUE(run.scene.Tick(landing - early - 1));
    ASSERT_LT(run.scene.Kcc(run.character).Velocity.Y.Raw, 0) << "the press is made while falling";
    TapOnce(run.scene, WithJump(IDLE));
    // After a tick, Number() already names the next one, so the tick that read the press is one
    // lower.
    const int32_t pressTick = run.scene.View().Number() - 1;
    EXPECT_EQ(run.scene.View().Get<JumpInputBuffer>(run.character).JumpPressedTime, pressTick);
    ASSERT_TRUE(run.scene.Tick(early - 1));
    EXPECT_FALSE(run.scene.Kcc(run.character).IsGrounded);
    ASSERT_TRUE(run.scene.Tick());  // the landing tick
    ASSERT_TRUE(run.scene.Kcc(run.character).IsGrounded);
    const bool jumped = early == 20;
    EXPECT_EQ(run.scene.Events<EventOnJump>().size(), jumped ? 1u : 0u);
    EXPECT_EQ(run.scene.Kcc(run.character).Velocity.Y.Raw > 0, jumped);
    // A buffered press that is used up is replaced by -1, so it cannot fire twice. One that is too
    // old stays in the field unused.
    EXPECT_EQ(run.scene.View().Get<JumpInputBuffer>(run.character).JumpPressedTime, jumped ? -1 : pressTick);
  }
}

TEST(JumpInputBuffer, APressWhileRisingIsNotBuffered) {
  BufferDrop run(100);  // any buffered press would still be fresh on landing
  ASSERT_GT(TicksUntilGrounded(run.scene, run.character), 0);
  ASSERT_TRUE(run.scene.Tick());
  TapOnce(run.scene, WithJump(IDLE));  // a ground jump
  ASSERT_EQ(run.scene.Events<EventOnJump>().size(), 1u);
  ASSERT_TRUE(run.scene.Tick(2));
  ASSERT_GT(run.scene.Kcc(run.character).Velocity.Y.Raw, 0);
  TapOnce(run.scene, WithJump(IDLE));  // rising
  // Still the start value: neither the ground jump nor the press while rising was recorded. A
  // recorded press would show its tick number, which is above 30 here.
  EXPECT_EQ(run.scene.View().Get<JumpInputBuffer>(run.character).JumpPressedTime, 0);
  const int landing = TicksUntilGrounded(run.scene, run.character);
  ASSERT_GT(landing, 0);
  EXPECT_TRUE(run.scene.Events<EventOnJump>().empty()) << "no jump on landing";
  EXPECT_EQ(run.scene.Kcc(run.character).Velocity.Y.Raw, 0);
}

TEST(JumpInputBuffer, NeitherTheConsumedMarkNorTheStartValueReadsAsAPressEarlyInASession) {
  ControllerScene scene;
  scene.AddFloor();
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, V("0", "1"));  // lands within the first ticks
  // Early tick numbers lie close to both -1 and 0. On tick 5 a plain subtraction would give ages
  // of 6 and 5, both inside a window of, say, 20 ticks, so the system has to tell these two values
  // from a real press.
  scene.Give<JumpInputBuffer>(e).JumpPressedTime = -1;
  const EntityHandle f = scene.AddCharacter(1, V("5", "1"));
  scene.Give<JumpInputBuffer>(f);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(scene.Tick());
    EXPECT_TRUE(scene.Events<EventOnJump>().empty()) << "tick " << scene.View().Number() - 1;
  }
  EXPECT_TRUE(scene.Kcc(e).IsGrounded);
  EXPECT_TRUE(scene.Kcc(f).IsGrounded);
}

// A character running right off the end of a floor that stops at x = 0, with a 10-tick coyote window.
struct LedgeRun {
  ControllerScene scene;
  EntityHandle character;
  LedgeRun() {
    scene.Tunings.CoyoteTime.CoyoteTicksThreshold = 10;
    // Centre and half extents: the box spans x from -10 to 0 and its top is at y = 0. The
    // character starts 2 units short of the edge, so it is grounded for a while before it runs
    // off.
    scene.AddBox(V("-5", "-1"), V("5", "1"));
    scene.Build();
    EXPECT_TRUE(scene.Tick(30));
    character = scene.AddCharacter(0, {F("-2"), STANDING_Y});
    scene.Give<CoyoteTime>(character);
    scene.Hold(0, RIGHT);
  }
};

TEST(CoyoteTime, APressTenTicksAfterTheLastGroundedTickJumpsAndElevenDoesNot) {
  LedgeRun dry;
  int lastGrounded = 0;
  for (int i = 1; i <= 120; ++i) {
    ASSERT_TRUE(dry.scene.Tick());
    if (dry.scene.Kcc(dry.character).IsGrounded) lastGrounded = i;
  }
  ASSERT_GT(lastGrounded, 0);
  // A count near 120 would mean that the run never left the floor, or left it too late to show a
  // clear last grounded tick.
  ASSERT_LT(lastGrounded, 100);
  // The scene ran ticks 0 to 29 before the character was added, so the i-th tick of this loop has
  // number 30 + i - 1. If the 25th is the last grounded one, the component holds 54.
  EXPECT_EQ(dry.scene.View().Get<CoyoteTime>(dry.character).LastGroundedTick, 30 + lastGrounded - 1);

  for (const int late : {10, 11}) {
    SCOPED_TRACE(late);
    LedgeRun run;
    // Stops one tick short of the press, which TapOnce then runs. With 25 as the last grounded
    // count, late = 10 runs 34 ticks and presses on the 35th, late = 11 presses on the 36th.
    ASSERT_TRUE(run.scene.Tick(lastGrounded + late - 1));
    // Off the floor already, so a jump on the next tick can come from the coyote window only, not
    // from an ordinary ground jump.
    ASSERT_FALSE(run.scene.Kcc(run.character).IsGrounded);
    TapOnce(run.scene, WithJump(RIGHT));
    const bool jumped = late == 10;
    EXPECT_EQ(run.scene.Events<EventOnJump>().size(), jumped ? 1u : 0u);
    EXPECT_EQ(run.scene.Kcc(run.character).Velocity.Y.Raw > 0, jumped);
  }
}

TEST(CoyoteTime, APressWhileStillRisingAfterAJumpDoesNotJumpAgain) {
  ControllerScene scene;
  scene.AddFloor();
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, {Fixed{}, STANDING_Y});
  scene.Give<CoyoteTime>(e);
  ASSERT_TRUE(scene.Tick(30));
  TapOnce(scene, WithJump(IDLE));
  ASSERT_EQ(scene.Events<EventOnJump>().size(), 1u);
  ASSERT_TRUE(scene.Tick(2));
  const Fixed rising = scene.Kcc(e).Velocity.Y;
  ASSERT_GT(rising.Raw, 0);
  TapOnce(scene, WithJump(IDLE));  // three ticks after the last grounded one
  EXPECT_TRUE(scene.Events<EventOnJump>().empty());
  // A second jump would have set the speed back up. Being strictly lower than before the press
  // shows that the rise just went on slowing down.
  EXPECT_LT(scene.Kcc(e).Velocity.Y, rising) << "gravity only";
}

TEST(DoubleJump, OneAirJumpRestoredOnLandingAndASecondPressDoesNothing) {
  ControllerScene scene;
  scene.Tunings.DoubleJump.ExtraJumps = 1;
  scene.Tunings.DoubleJump.VerticalLimiarVelocity = 20;
  scene.AddFloor();
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, {Fixed{}, STANDING_Y});
  scene.Give<DoubleJump>(e);
  ASSERT_TRUE(scene.Tick(30));
  // The second round starts from the state the first one left, so it fails if landing does not
  // really give the air jump back.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TapOnce(scene, WithJump(IDLE));  // from the ground
    ASSERT_EQ(scene.Events<EventOnJump>().size(), 1u);
    // JumpCounts counts air jumps used since the last landing. The jump from the ground is not
    // charged to it.
    EXPECT_EQ(scene.View().Get<DoubleJump>(e).JumpCounts, 0);
    ASSERT_TRUE(scene.Tick(4));
    // The speed just before the air press, already reduced by a few ticks of gravity. Without a
    // new jump the next tick could only lower it.
    const Fixed launch = scene.Kcc(e).Velocity.Y;
    TapOnce(scene, WithJump(IDLE));  // in the air
    EXPECT_EQ(scene.Events<EventOnJump>().size(), 1u);
    EXPECT_EQ(scene.View().Get<DoubleJump>(e).JumpCounts, 1);
    EXPECT_GT(scene.Kcc(e).Velocity.Y, launch) << "the air jump restarted the rise";
    ASSERT_TRUE(scene.Tick(4));
    TapOnce(scene, WithJump(IDLE));
    EXPECT_TRUE(scene.Events<EventOnJump>().empty()) << "no second air jump";
    EXPECT_EQ(scene.View().Get<DoubleJump>(e).JumpCounts, 1);
    ASSERT_GT(TicksUntilGrounded(scene, e), 0);
    EXPECT_EQ(scene.View().Get<DoubleJump>(e).JumpCounts, 0) << "restored on landing";
    ASSERT_TRUE(scene.Tick());
  }
}

TEST(DoubleJump, AGroundJumpAndAnAirJumpShareATickOnlyWithTheAdvancedController) {
  struct Case {
    const char* behaviour;
    size_t jumps;
  };
  for (const Case& c : {Case{ControllerScene::BEHAVIOUR, 1}, Case{ControllerScene::ADVANCED, 2}}) {
    SCOPED_TRACE(c.behaviour);
    ControllerScene scene;
    scene.Tunings.DoubleJump.ExtraJumps = 1;
    scene.Tunings.DoubleJump.VerticalLimiarVelocity = 20;  // above the take-off speed
    scene.AddFloor();
    scene.Build();
    const EntityHandle e = scene.AddCharacter(0, {Fixed{}, F("0.45")}, c.behaviour);
    scene.Give<DoubleJump>(e);
    ASSERT_TRUE(scene.Tick(30));
    ASSERT_TRUE(scene.Kcc(e).IsGrounded);
    TapOnce(scene, WithJump(IDLE));
    EXPECT_EQ(scene.Events<EventOnJump>().size(), c.jumps);
    // Of the jumps raised in this tick one is the ground jump, which is not counted, so the
    // component shows 0 with the simple controller and 1 with the advanced one.
    EXPECT_EQ(scene.View().Get<DoubleJump>(e).JumpCounts, c.jumps - 1);
  }
}

TEST(BetterJump, AddsItsMultiplesOfGravityWhenFallingAndWhenRisingWithoutTheJumpHeld) {
  struct Case {
    const char* name;
    const char* velocityY;
    bool jumpHeld;
    int multiplier;  // 0 none, 1 fall, 2 low jump
  };
  const Case cases[] = {
      {"falling", "-5", false, 1},
      {"falling with the jump held", "-5", true, 1},
      {"rising with the jump held", "5", true, 0},
      {"rising after letting go", "5", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerScene scene;
    scene.Tunings.BetterJump.FallMultiplier = F("1.5");
    scene.Tunings.BetterJump.LowJumpMultiplier = F("2.25");
    scene.Build();
    ASSERT_TRUE(scene.Tick());  // a button held from tick 0 never counts as down
    const EntityHandle better = scene.AddCharacter(0, V("0", "10"));
    scene.Give<BetterJump>(better);
    const EntityHandle plain = scene.AddCharacter(1, V("0", "30"));
    // Both get the same start speed, 20 units apart so that they do not touch. One gravity step is
    // about 0.5, so a speed of 5 or -5 keeps its sign through the tick and each case stays clearly
    // rising or falling.
    scene.Kcc(better).Velocity.Y = scene.Kcc(plain).Velocity.Y = F(c.velocityY);
    scene.Hold(0, c.jumpHeld ? WithJump(IDLE) : IDLE);
    scene.Hold(1, c.jumpHeld ? WithJump(IDLE) : IDLE);
    ASSERT_TRUE(scene.Tick());
    const Fixed g = scene.Config.Gravity.Y;
    const Fixed multiplier = c.multiplier == 1   ? scene.Tunings.BetterJump.FallMultiplier
                             : c.multiplier == 2 ? scene.Tunings.BetterJump.LowJumpMultiplier
                                                 : Fixed{};
    // Ordinary gravity is in both speeds and drops out, leaving the modifier's share. With gravity
    // at -30, the fall multiplier 1.5 gives about -45 / 60 = -0.75 and the low jump multiplier
    // 2.25 about -1.125.
    EXPECT_EQ(scene.Kcc(better).Velocity.Y - scene.Kcc(plain).Velocity.Y, (multiplier * g) * DT);
  }
}

TEST(SpeedLimit, BetterJumpAndApexTimeHoldTheCatchUpToOneStepPerTick) {
  ControllerScene scene;
  scene.AddFloor();
  scene.Build();
  scene.AddCharacter(0, {Fixed::FromInt(20), STANDING_Y});  // the leader
  const EntityHandle plain = scene.AddCharacter(1, {Fixed{}, STANDING_Y});
  const EntityHandle better = scene.AddCharacter(2, {Fixed::FromInt(2), STANDING_Y});
  scene.Give<BetterJump>(better);
  const EntityHandle apex = scene.AddCharacter(3, {Fixed::FromInt(4), STANDING_Y});
  scene.Give<ApexTime>(apex);
  ASSERT_TRUE(scene.Tick(10));
  // A character behind the leader gains one DT of speed limit per tick, and nothing takes it back
  // here: ten ticks give 10 / 60, about 0.167. Fixed-point addition is exact, so the sum equals DT
  // * 10 to the last bit.
  EXPECT_EQ(scene.Kcc(plain).MaxSpeed, scene.Config.MaxSpeed + DT * 10);
  // The reset wipes the previous tick's gain and the catch-up then adds one step. In the opposite
  // order the limit would end each tick at exactly Config.MaxSpeed.
  EXPECT_EQ(scene.Kcc(better).MaxSpeed, scene.Config.MaxSpeed + DT)
      << "reset on the ground before the catch-up";
  EXPECT_EQ(scene.Kcc(apex).MaxSpeed, scene.Config.MaxSpeed + DT) << "reset away from the apex";
}

TEST(ApexTime, NearTheApexWithTheJumpHeldRaisesTheLimitAndAddsTheBonus) {
  struct Case {
    const char* name;
    const char* velocityY;
    bool jumpHeld;
    bool bonus;
  };
  const Case cases[] = {
      {"at the apex", "0", true, true},
      {"at the threshold", "3", true, true},
      {"above the threshold", "3.01", true, false},
      {"jump released", "0", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerScene scene;
    scene.Build();
    ASSERT_TRUE(scene.Tick());  // a button held from tick 0 never counts as down
    const EntityHandle apex = scene.AddCharacter(0, V("0", "10"));
    scene.Give<ApexTime>(apex);
    const EntityHandle plain = scene.AddCharacter(1, V("0", "30"));  // level with it: no catch-up
    // Set so that this tick's gravity step brings it to the case's value.
    scene.Kcc(apex).Velocity.Y = scene.Kcc(plain).Velocity.Y = F(c.velocityY) + Fixed::FromInt(30) * DT;
    scene.Hold(0, c.jumpHeld ? WithJump(RIGHT) : RIGHT);
    scene.Hold(1, c.jumpHeld ? WithJump(RIGHT) : RIGHT);
    ASSERT_TRUE(scene.Tick());
    const Fixed bonus = c.bonus ? scene.Tunings.ApexTime.ApexBonus : Fixed{};
    // Both characters run right and accelerate alike, so the difference is the bonus alone. The
    // threshold itself counts as near the apex: 3 gets the bonus, 3.01 does not.
    EXPECT_EQ(scene.Kcc(apex).Velocity.X - scene.Kcc(plain).Velocity.X, bonus);
    // The limit is raised by 5, but one DT is gone again by the end of the same tick, leaving
    // about 4.983 above the configured speed.
    const Fixed limit = c.bonus ? scene.Config.MaxSpeed + Fixed::FromInt(5) - DT : scene.Config.MaxSpeed;
    EXPECT_EQ(scene.Kcc(apex).MaxSpeed, limit);
  }
}

TEST(WallJump, SlidesOnlyWhenPushingTowardTheWallAndJumpsAwayFromIt) {
  struct Case {
    const char* name;
    WireInput input;
    const char* minimumAngle;
    bool slides;
  };
  const Case cases[] = {
      {"pushing right into a wall on the right", RIGHT, "80", true},
      {"pushing up and right", UP_RIGHT, "80", true},
      {"pushing up", UP, "80", false},
      {"pushing away", LEFT, "80", false},
      {"a wall flatter than the minimum angle", RIGHT, "95", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerScene scene;
    scene.Tunings.WallJump.DragVelocity = F("2");
    scene.Tunings.WallJump.Impulse = F("8");
    scene.Tunings.WallJump.MinimumAngle = F(c.minimumAngle);
    scene.AddBox(V("2", "5"), V("1", "10"));  // its face at x = 1
    scene.Build();
    const EntityHandle e = scene.AddCharacter(0, V("0.7", "3"));  // 0.05 into the face, in the air
    scene.Give<WallJump>(e);
    scene.Kcc(e).Velocity.Y = Fixed::FromInt(-10);
    scene.Hold(0, c.input);
    ASSERT_TRUE(scene.Tick());
    // The contact is there in every case, including pushing up or away, so a missing slide is down
    // to the input or the minimum angle. With a minimum of 95 this wall's 90 degrees falls short.
    ASSERT_EQ(scene.Kcc(e).QueryResult.Angle, Fixed::FromInt(90));
    const Fixed fallen = Fixed::FromInt(-10) - Fixed::FromInt(30) * DT;  // this tick's gravity only
    // A slide replaces the falling speed by the drag velocity, from about -10.5 to exactly -2.
    // Without it, one gravity step of about 0.5 is all that is added to -10.
    EXPECT_EQ(scene.Kcc(e).Velocity.Y, c.slides ? F("-2") : fallen);
  }

  ControllerScene scene;
  scene.Tunings.WallJump.Impulse = F("8");
  scene.Tunings.WallJump.MinimumAngle = F("80");
  scene.AddBox(V("2", "5"), V("1", "10"));
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, V("0.7", "3"));
  scene.Give<WallJump>(e);
  ASSERT_TRUE(scene.Tick());
  // A nonzero start value, so that the zero expected below shows that the wall jump cleared it.
  scene.Kcc(e).InputSpeed = F("3");
  TapOnce(scene, WithJump(RIGHT));
  EXPECT_EQ(scene.Kcc(e).Velocity.X, F("-8")) << "away from the wall";
  EXPECT_GT(scene.Kcc(e).Velocity.Y.Raw, 0);
  EXPECT_EQ(scene.Kcc(e).InputSpeed.Raw, 0);
  EXPECT_TRUE(scene.Events<EventOnJump>().empty()) << "a wall jump raises no event";
}

TEST(Modifiers, LeaveCharactersAloneDuringTheCountdownAndWhileTheirMovementIsDisabled) {
  ControllerScene scene;
  scene.Tunings.DoubleJump.ExtraJumps = 1;
  scene.Tunings.DoubleJump.VerticalLimiarVelocity = 20;
  // Drops whatever dash tuning the scene came with, so only the two fields set below differ from
  // the type's defaults.
  scene.Tunings.Dash = {};
  scene.Tunings.Dash.DashCount = 1;
  scene.Tunings.Dash.DashDurationInTicks = 5;
  scene.Build();
  const EntityHandle waiting = scene.AddCharacter(0, V("0", "10"));
  const EntityHandle finished = scene.AddCharacter(1, V("5", "10"));
  for (EntityHandle e : {waiting, finished}) {
    scene.Give<DoubleJump>(e);
    scene.Give<ApexTime>(e);
    scene.Give<Dash>(e).DashRemaining = 1;
  }
  scene.View().Get<Agent>(finished).SetIsFinished(true);
  scene.View().Globals<Globals>().InputEnabled = false;
  scene.Hold(0, WithDash(WithJump(RIGHT)));
  ASSERT_TRUE(scene.Tick());
  EXPECT_TRUE(scene.Events<EventOnJump>().empty());
  EXPECT_TRUE(scene.Events<EventOnDash>().empty());
  // Both components must be zero, so gravity did not pull on this airborne character either while
  // input was disabled.
  EXPECT_EQ(scene.Kcc(waiting).Velocity, FixedVec2{}) << "no apex bonus piling up during the countdown";

  scene.View().Globals<Globals>().InputEnabled = true;
  // With slot 0 idle from here on, a jump or dash event could come only from the finished
  // character. The tick that follows also passes with slot 1 released, so its buttons go down as a
  // new press.
  scene.Hold(0, IDLE);
  ASSERT_TRUE(scene.Tick());
  scene.Hold(1, WithDash(WithJump(RIGHT)));
  ASSERT_TRUE(scene.Tick());
  EXPECT_TRUE(scene.Events<EventOnJump>().empty()) << "a finished character does not jump";
  EXPECT_TRUE(scene.Events<EventOnDash>().empty());
  EXPECT_EQ(scene.View().Get<Dash>(finished).DashRemaining, 1);
}

}  // namespace
}  // namespace game::testing
