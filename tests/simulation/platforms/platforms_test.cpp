/*
 * Checks how moving, spinning, one-way and dropping platforms behave, alone and with a character
 * touching them. A test registers its config assets, builds the scene, adds solids and characters,
 * then steps ticks and reads the components back through the scene's view. Where a tick would mix
 * in other movement, the contact callback of the platform's system is called directly instead.
 * Arithmetic is fixed-point, so many results are compared exactly; tolerances cover a tick or two
 * of travel.
 */
#include <gtest/gtest.h>

#include "engine/fixed/fixed_math.h"
#include "simulation/movement/controller_scene.h"

namespace game::testing {
namespace {

namespace FPMath = lattice::FPMath;
using lattice::ComponentData;

// This is 1092 raw (65536 / 60, rounded down), so 60 ticks add up to 65520, slightly less than a
// second, and a timer of whole seconds can need one tick more.
const Fixed DT = Fixed::FromRatio(1, 60);
// Half extents: the platform is 3 wide and 0.5 high, so a centre at y = -0.25 puts its top at 0.
const FixedVec2 PLATFORM_HALF = V("1.5", "0.25");

struct Platforms : ::testing::Test {
  ControllerScene scene;
};

TEST_F(Platforms, AMovingPlatformWaitsForTheStartThenTurnsBackThreeUnitsEitherSideOfItsRoot) {
  PlatformConfig config;
  config.position1 = V("-3", "0");
  config.position2 = V("3", "0");
  config.Velocity = Fixed::FromInt(2);
  const lattice::AssetRef ref = scene.AddAsset("configs/platform", config);
  scene.Build();
  MovingPlatform component;
  component.Config = ref;
  const EntityHandle platform = scene.AddSolid(V("10", "2"), PLATFORM_HALF, {ComponentData::Of(component)});
  EXPECT_EQ(scene.View().Get<MovingPlatform>(platform).Root, V("10", "2"))
      << "the component-added signal set the root";

  // With input disabled the platform must stay put for all 30 ticks; once enabled, it must move on
  // the very next one.
  scene.View().Globals<Globals>().InputEnabled = false;
  ASSERT_TRUE(scene.Tick(30));
  EXPECT_EQ(scene.Position(platform), V("10", "2"));
  scene.View().Globals<Globals>().InputEnabled = true;
  ASSERT_TRUE(scene.Tick());
  EXPECT_EQ(scene.Position(platform).X, Fixed::FromInt(10) + Fixed::FromInt(2) * DT) << "heads right first";
  Fixed lowest = Fixed::FromInt(10), highest = lowest;
  // 600 ticks at 2 units a second cover almost 20 units, more than the 15 needed to go from 10 to
  // 13, back to 7 and to 13 again, so both turning points are reached. Either may be off by one
  // tick's travel, 2184 raw or about 0.033.
  for (int i = 0; i < 600; ++i) {
    ASSERT_TRUE(scene.Tick());
    lowest = FPMath::Min(lowest, scene.Position(platform).X);
    highest = FPMath::Max(highest, scene.Position(platform).X);
  }
  EXPECT_LE(FPMath::Abs(highest - Fixed::FromInt(13)), Fixed::FromInt(2) * DT);
  EXPECT_LE(FPMath::Abs(lowest - Fixed::FromInt(7)), Fixed::FromInt(2) * DT);
}

TEST_F(Platforms, ACharacterOnAMovingPlatformIsCarriedOncePerContact) {
  PlatformConfig config;
  config.position1 = V("-3", "0");
  config.position2 = V("3", "0");
  config.Velocity = Fixed::FromInt(2);
  const lattice::AssetRef ref = scene.AddAsset("configs/platform", config);
  scene.Build();
  MovingPlatform component;
  component.Config = ref;
  scene.AddSolid(V("0", "-0.25"), PLATFORM_HALF, {ComponentData::Of(component)});  // top at y = 0
  // A character's feet are 0.45 below its position (in the one-way tests 2.8 is 0.1 above a top at
  // 2.25), so 28836 raw, about 0.44, starts it 0.01 inside the platform and in contact.
  const EntityHandle rider = scene.AddCharacter(0, {Fixed{}, Fixed::FromRaw(29491 - 655)});
  ASSERT_TRUE(scene.Tick(3));
  const Fixed before = scene.Position(rider).X;
  ASSERT_TRUE(scene.Tick());
  // Exactly one tick of platform travel; a rider carried twice in the tick would show 4 * DT.
  EXPECT_EQ(scene.Position(rider).X - before, Fixed::FromInt(2) * DT);
  EXPECT_TRUE(scene.Kcc(rider).IsGrounded);
}

TEST_F(Platforms, SpinningPlatformsTurnAndRefuseANegativeSpeed) {
  SpinPlatformConfig ccw;
  ccw.Speed = Fixed::FromInt(3);
  ccw.CounterClockWise = true;
  SpinPlatformConfig cw;
  cw.Speed = Fixed::FromInt(3);
  SpinPlatformConfig broken;
  broken.Speed = Fixed::FromInt(-1);
  const auto ccwRef = scene.AddAsset("configs/spin-ccw", ccw);
  const auto cwRef = scene.AddAsset("configs/spin-cw", cw);
  const auto brokenRef = scene.AddAsset("configs/spin-broken", broken);
  scene.Build();
  const EntityHandle left =
      scene.AddSolid(V("-10", "0"), PLATFORM_HALF, {ComponentData::Of(SpinPlatform{ccwRef})});
  const EntityHandle right =
      scene.AddSolid(V("10", "0"), PLATFORM_HALF, {ComponentData::Of(SpinPlatform{cwRef})});
  // 3 * DT is 3276 raw, so 300 ticks turn 982800 raw, over twice 411775: the left platform stays
  // in range only by wrapping. The right one is expected to hold the unwrapped sum.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(scene.Tick());
    const Fixed rotation = scene.View().Get<lattice::Transform2D>(left).Rotation;
    ASSERT_GE(rotation.Raw, 0);
    ASSERT_LT(rotation.Raw, 411775);
  }
  EXPECT_EQ(scene.View().Get<lattice::Transform2D>(right).Rotation, (Fixed::FromInt(3) * DT) * 300);

  // Added last, because its config makes the whole tick fail and leaves the reason in scene.error.
  scene.AddSolid(V("0", "20"), PLATFORM_HALF, {ComponentData::Of(SpinPlatform{brokenRef})});
  EXPECT_FALSE(scene.Tick());
  EXPECT_NE(scene.error.find("Negative speed not allowed"), std::string::npos) << scene.error;
}

TEST_F(Platforms, ASpinningPlatformTurnsACharacterAroundItsCentreButOnlyLowersIt) {
  SpinPlatformConfig spin;
  spin.Speed = Fixed::FromInt(2);
  const auto ref = scene.AddAsset("configs/spin", spin);
  scene.Build();
  const EntityHandle platform =
      scene.AddSolid(V("0", "0"), V("3", "0.25"), {ComponentData::Of(SpinPlatform{ref})});
  const EntityHandle rider = scene.AddCharacter(0, V("2", "0.69"));
  lattice::SimFrame frame = scene.View();
  lattice::Hit2D hit;
  hit.Entity = platform;
  lattice::SimSystem& spinSystem = scene.System<SpinPlatformSystem>();
  // Called without a tick, so that the controller does not move the rider as well.
  dynamic_cast<ISignalKCCCallbacks&>(spinSystem).KCCCallbacks(frame, rider, hit, false);
  Fixed s, c;
  FPMath::SinCos(Fixed::FromInt(2) * DT, s, c);
  // The angle is about 0.0333, which would take (2, 0.69) to about (1.976, 0.756). X takes the new
  // value, while Y would rise by 0.066 and so is kept.
  const Fixed dx = F("2"), dy = F("0.69");
  EXPECT_EQ(scene.Position(rider).X, c * dx - s * dy);
  EXPECT_EQ(scene.Position(rider).Y, dy) << "turning would lift it: Y stays";
  const FixedVec2 before = scene.Position(rider);
  dynamic_cast<ISignalKCCCallbacks&>(spinSystem).KCCCallbacks(frame, rider, hit, true);
  EXPECT_EQ(scene.Position(rider), before) << "line probes do not turn characters";
}

struct OneWay : Platforms {
  EntityHandle platform;
  void SetUp() override {
    scene.AddFloor();
    scene.Build();
    // A one-way platform 2 units up (top at 2.25): a trigger collider, so the controller does not push
    // out of it.
    platform = scene.AddSolid(V("0", "2"), PLATFORM_HALF, {ComponentData::Of(TwoWayPlatform{})}, true);
  }
  // Adds the DropPlatform component, whose TimeForDown counts down the ticks during which a
  // one-way platform does not hold the character.
  EntityHandle Character(FixedVec2 at) {
    const EntityHandle e = scene.AddCharacter(0, at);
    scene.View().Add(e, DropPlatform{});
    return e;
  }
};

TEST_F(OneWay, HoldsACharacterStandingOnIt) {
  const EntityHandle e = Character({Fixed{}, F("2.8")});  // feet 0.1 above the platform's top
  ASSERT_TRUE(scene.Tick(60));
  EXPECT_TRUE(scene.Kcc(e).IsGrounded);
  // Standing on the platform means a Y of about 2.70 (2.25 + 0.45), so 2.5 tells it from having
  // fallen through.
  EXPECT_GT(scene.Position(e).Y, F("2.5")) << "still on top of the platform";
  EXPECT_EQ(scene.View().Get<DropPlatform>(e).TimeForDown, 0);
}

TEST_F(OneWay, LetsACharacterJumpUpThroughIt) {
  const EntityHandle e = Character({Fixed{}, Fixed::FromRaw(29491 - 655)});
  scene.Hold(0, WithJump(IDLE));
  Fixed highest;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(scene.Tick());
    highest = FPMath::Max(highest, scene.Position(e).Y);
  }
  EXPECT_GT(highest, F("2.7")) << "rose through the platform from below";
  scene.Hold(0, IDLE);
  ASSERT_TRUE(scene.Tick(60));
  EXPECT_GT(scene.Position(e).Y, F("2.5")) << "and landed on it";
}

TEST_F(OneWay, PressingDownDropsThroughAndIsNotHeldForFourTicks) {
  const EntityHandle e = Character({Fixed{}, F("2.8")});
  ASSERT_TRUE(scene.Tick(30));
  ASSERT_TRUE(scene.Kcc(e).IsGrounded);
  scene.Hold(0, DOWN);
  ASSERT_TRUE(scene.Tick());
  // Set to 4 by the contact, then counted down once by the one-way timer later in the same tick.
  EXPECT_EQ(scene.View().Get<DropPlatform>(e).TimeForDown, 3);
  scene.Hold(0, IDLE);
  ASSERT_TRUE(scene.Tick(60));
  EXPECT_LT(scene.Position(e).Y, F("1")) << "fell through to the floor";
}

TEST_F(Platforms, ADroppingPlatformSinksAfterALandingVanishesAndComesBack) {
  DestructiblePlatformConfig config;
  config.DestructionTime = F("0.5");
  config.DropTime = F("1");
  config.DropDistance = F("2");
  config.RespawnTime = F("3");
  const auto ref = scene.AddAsset("configs/dropping", config);
  scene.Build();
  DestructiblePlatform component;
  component.Config = ref;
  const EntityHandle platform =
      scene.AddSolid(V("0", "-0.25"), PLATFORM_HALF, {ComponentData::Of(component)});
  ASSERT_TRUE(scene.Tick());
  const EntityHandle lander = scene.AddCharacter(0, {Fixed{}, Fixed::FromRaw(29491 - 655)});
  ASSERT_TRUE(scene.Tick());
  // Looked up anew on each call, so no reference to the component is kept across ticks; the
  // explicit return type keeps the result from being a copy.
  auto state = [&]() -> DestructiblePlatform& { return scene.View().Get<DestructiblePlatform>(platform); };
  EXPECT_TRUE(state().IsOnDropTimer);
  scene.View().Destroy(lander);
  // The landing tick and these 29 make 30 ticks, 32760 raw, 8 short of 0.5 s (32768); one more
  // tick passes it.
  ASSERT_TRUE(scene.Tick(29));
  EXPECT_TRUE(state().IsOnDropTimer);
  EXPECT_EQ(scene.Position(platform).Y, F("-0.25"));
  ASSERT_TRUE(scene.Tick());  // 0.5 s after the landing: the drop starts and sinks on this very tick
  EXPECT_TRUE(state().IsDropping);
  EXPECT_LT(scene.Position(platform).Y, F("-0.25"));
  // With the tick that started the drop this makes 61; 60 would give 65520 raw, just short of the
  // 1 s drop time.
  ASSERT_TRUE(scene.Tick(60));
  EXPECT_TRUE(state().IsRespawning);
  EXPECT_TRUE(scene.View().Get<lattice::Collider2D>(platform).IsDisabled);
  EXPECT_LE(FPMath::Abs(scene.Position(platform).Y - F("-2.25")), F("0.05")) << "sank two units";

  // A landing while it is not static does nothing.
  lattice::SimFrame frame = scene.View();
  const EntityHandle late = scene.AddCharacter(1, V("0", "5"));
  lattice::Hit2D hit;
  hit.Entity = platform;
  // The contact is handed over directly, since the late character at y = 5 is far above the sunken
  // platform.
  dynamic_cast<ISignalKCCCallbacks&>(scene.System<DestructiblePlatformSystem>())
      .KCCCallbacks(frame, late, hit, false);
  EXPECT_TRUE(state().IsRespawning);
  EXPECT_FALSE(state().IsOnDropTimer);
  scene.View().Destroy(late);

  ASSERT_TRUE(scene.Tick(180));
  EXPECT_FALSE(state().IsRespawning);
  EXPECT_FALSE(scene.View().Get<lattice::Collider2D>(platform).IsDisabled);
  EXPECT_EQ(scene.Position(platform), V("0", "-0.25")) << "back at its start position";
}

}  // namespace
}  // namespace game::testing
