// The dash: its clock, its speed, its charges, and the tunnelling correction that cuts it.
#include <gtest/gtest.h>

#include "engine/fixed/fixed_math.h"
#include "simulation/movement/controller_scene.h"

namespace game::testing {
namespace {

namespace FPMath = lattice::FPMath;

const Fixed STANDING_Y = Fixed::FromRaw(29491 - 655);

// A five-tick dash of 10 units/s over the limit with a ten-tick reload and one charge.
struct DashScene {
  ControllerScene scene;
  EntityHandle character;

  explicit DashScene(bool floor = true) {
    scene.Tunings.Dash.DashForce = Fixed::FromInt(10);
    scene.Tunings.Dash.DashDurationInTicks = 5;
    scene.Tunings.Dash.ReloadTimeTicks = 10;
    scene.Tunings.Dash.DashCount = 1;
    if (floor) scene.AddFloor();
  }
  void Start(FixedVec2 position = {Fixed{}, STANDING_Y}) {
    scene.Build();
    EXPECT_TRUE(scene.Tick());
    character = scene.AddCharacter(0, position);
    scene.Give<Dash>(character);
  }
  Dash& State() { return scene.View().Get<Dash>(character); }
  Fixed DashSpeed() const { return scene.Config.MaxSpeed + scene.Tunings.Dash.DashForce; }
  // Runs one tick with the dash button held and lets go of it again.
  void Press(WireInput direction) {
    scene.Hold(0, WithDash(direction));
    ASSERT_TRUE(scene.Tick()) << scene.error;
    scene.Hold(0, direction);
  }
};

TEST(Dash, TheFirstChargeComesReloadPlusOneTicksAfterTheSystemStarts) {
  DashScene d;
  d.Start();
  ASSERT_TRUE(d.scene.Tick(10));
  EXPECT_EQ(d.State().DashRemaining, 0);
  EXPECT_EQ(d.State().DashDuration, -10);
  ASSERT_TRUE(d.scene.Tick());
  EXPECT_EQ(d.State().DashRemaining, 1);
}

TEST(Dash, SetsTheDashSpeedOnTheFiveTicksAfterThePressCutsItOnTheLastAndReloadsAfterward) {
  DashScene d;
  d.Start();
  ASSERT_TRUE(d.scene.Tick(11));
  ASSERT_EQ(d.State().DashRemaining, 1);
  d.Press(RIGHT);  // tick T
  ASSERT_EQ(d.scene.Events<EventOnDash>().size(), 1u);
  EXPECT_EQ(d.State().DashRemaining, 0);
  EXPECT_EQ(d.State().DashDuration, 5);
  EXPECT_EQ(d.State().DashDir, V("1", "0"));
  EXPECT_LT(d.scene.Kcc(d.character).Velocity.X, d.scene.Config.MaxSpeed)
      << "the press tick only arms the dash";
  for (int t = 1; t <= 4; ++t) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(d.scene.Tick());
    EXPECT_EQ(d.scene.Kcc(d.character).Velocity, (FixedVec2{d.DashSpeed(), Fixed{}}));
    EXPECT_EQ(d.scene.Kcc(d.character).MaxSpeed, d.DashSpeed());
    EXPECT_EQ(d.State().DashDuration, 5 - t);
  }
  ASSERT_TRUE(d.scene.Tick());  // T+5
  EXPECT_EQ(d.scene.Kcc(d.character).Velocity, (FixedVec2{d.scene.Config.MaxSpeed, Fixed{}}));
  EXPECT_EQ(d.scene.Kcc(d.character).MaxSpeed, d.scene.Config.MaxSpeed);
  EXPECT_EQ(d.State().DashDuration, 0);
  ASSERT_TRUE(d.scene.Tick());  // T+6: the reload count starts
  EXPECT_EQ(d.State().DashDuration, -1);
  ASSERT_TRUE(d.scene.Tick(9));  // T+15: the clock reached -10
  EXPECT_EQ(d.State().DashDuration, -10);
  EXPECT_EQ(d.State().DashRemaining, 0);
  ASSERT_TRUE(d.scene.Tick());
  EXPECT_EQ(d.State().DashRemaining, 1);
}

TEST(Dash, APressWithoutADirectionKeepsTheCharge) {
  DashScene d;
  d.Start();
  ASSERT_TRUE(d.scene.Tick(11));
  d.Press(IDLE);
  EXPECT_TRUE(d.scene.Events<EventOnDash>().empty());
  EXPECT_EQ(d.State().DashRemaining, 1);
  EXPECT_EQ(d.State().DashDuration, -10);
  ASSERT_TRUE(d.scene.Tick());
  d.Press(LEFT);
  EXPECT_EQ(d.scene.Events<EventOnDash>().size(), 1u) << "the charge is still there";
}

TEST(Dash, ADiagonalDashIsAsFastAsAStraightOne) {
  DashScene d(false);
  d.Start(V("0", "10"));
  ASSERT_TRUE(d.scene.Tick(11));
  d.Press(UP_RIGHT);
  EXPECT_EQ(d.State().DashDir, V("1", "1"));
  ASSERT_TRUE(d.scene.Tick());
  const FixedVec2 velocity = d.scene.Kcc(d.character).Velocity;
  EXPECT_EQ(velocity.X, velocity.Y);
  // Within the truncation of a unit vector (one raw unit per component) times the speed.
  EXPECT_LE(FPMath::Abs(FPMath::Magnitude(velocity) - d.DashSpeed()).Raw, 32);
}

TEST(Dash, ATunnellingCorrectionCutsTheDashAndGivesTheSpeedLimitBack) {
  DashScene d;
  d.scene.Config.CCDVelocityThreshold = Fixed::FromInt(10);  // below the dash speed of 16
  d.scene.AddBox(V("1.5", "2"), V("1", "2"));                // a wall whose face is at x = 0.5
  d.Start({Fixed{}, STANDING_Y});                            // 0.15 short of it
  ASSERT_TRUE(d.scene.Tick(11));
  d.Press(RIGHT);
  d.scene.Hold(0, IDLE);
  ASSERT_TRUE(d.scene.Tick());  // T+1: the dash speed is set
  ASSERT_EQ(d.State().DashDuration, 4);
  ASSERT_TRUE(d.scene.Tick());  // T+2: the sweep finds the wall
  ASSERT_EQ(d.scene.Spy().corrections.size(), 1u);
  EXPECT_EQ(d.State().DashDuration, -2) << "cut to -1 by the signal, then counted once by the step";
  EXPECT_EQ(d.scene.Kcc(d.character).Velocity, FixedVec2{});
  EXPECT_EQ(d.scene.Kcc(d.character).MaxSpeed, d.scene.Config.MaxSpeed);
}

TEST(Dash, ACorrectionDuringTheReloadLeavesTheReloadCountAlone) {
  DashScene d;
  d.scene.Config.CCDVelocityThreshold = Fixed::FromInt(10);
  d.Start(V("0", "0.65"));  // 0.2 above the floor
  ASSERT_TRUE(d.scene.Tick(11));
  d.State().DashDuration = -5;
  d.scene.Kcc(d.character).Velocity = V("0", "-19");
  d.scene.Position(d.character) = V("0", "0.65");
  ASSERT_TRUE(d.scene.Tick());
  ASSERT_EQ(d.scene.Spy().corrections.size(), 1u);
  EXPECT_EQ(d.State().DashDuration, -6);
}

}  // namespace
}  // namespace game::testing
