// A busy scene with every modifier on, both controllers and the movement commands. The same inputs give
// the same frame bytes in every build (the golden value holds at -O0, -O2 and under sanitizers), and ticks
// computed again from a saved frame give the same bytes (movement keeps nothing outside the frame).
#include <gtest/gtest.h>

#include "engine/physics/frame/physics_frame.h"
#include "simulation/movement/controller_scene.h"

namespace game::testing {
namespace {

constexpr int CHARACTERS = 20;

uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Mostly running right, with jumps, dashes and pushes; a slot's input changes every few ticks.
WireInput ScriptedInput(int32_t tick, int slot, uint32_t seed) {
  const uint32_t h = Mix(seed * 7919U + static_cast<uint32_t>(tick / 5) * 131U + static_cast<uint32_t>(slot));
  static constexpr uint8_t DIRECTIONS[] = {0, 1, 46, 90, 135, 158, 135, 135};
  WireInput input;
  input.EncodedMovementDirection = DIRECTIONS[h & 7U];
  input.Jump = (h >> 3) % 3 == 0;
  input.Dash = (h >> 5) % 7 == 0;
  input.Push = (h >> 9) % 3 == 0;
  return input;
}

std::unique_ptr<lattice::SimCommand> ScriptedCommand(int32_t tick, uint32_t seed) {
  const uint32_t h = Mix(seed + static_cast<uint32_t>(tick) * 2654435761U);
  const auto toggle = [&](uint32_t bits) {
    auto command = std::make_unique<EnableSystemCommand>();
    command->SystemSignal = static_cast<int32_t>(1 + bits % 7);
    command->IsEnable = (bits >> 3) % 3 != 0;  // mostly on, so that the modifiers keep acting
    return command;
  };
  switch (h % 4) {
    case 0:
      return toggle(h >> 2);
    case 1: {
      auto compound = std::make_unique<lattice::CompoundCommand>();
      compound->Commands.push_back(toggle(h >> 4));
      compound->Commands.push_back(toggle(h >> 9));
      return compound;
    }
    case 2: {
      auto change = std::make_unique<ChangeKCCCommand>();
      change->Id = (h >> 2) % 2 == 0 ? ControllerScene::ADVANCED : ControllerScene::BEHAVIOUR;
      return change;
    }
    default: {
      auto teleport = std::make_unique<ChangeTutorialCommand>();
      teleport->Id = static_cast<int32_t>((h >> 2) % 3);
      teleport->Positions = lattice::AssetRef::FromPath("configs/teleports");
      return teleport;
    }
  }
}

struct BusyScene {
  ControllerScene scene;
  uint32_t seed;
  std::vector<EntityHandle> characters;
  // What happened, to show that the script exercises the modifiers.
  size_t Jumps = 0, Dashes = 0, Toggles = 0, Grabs = 0, AdvancedTicks = 0;

  explicit BusyScene(uint32_t inputSeed) : seed(inputSeed) {
    scene.Config.CCDVelocityThreshold = Fixed::FromInt(18);  // dashes get swept
    auto& t = scene.Tunings;
    t.BetterJump.FallMultiplier = F("1");
    t.BetterJump.LowJumpMultiplier = F("1.5");
    t.DoubleJump.ExtraJumps = 1;
    t.DoubleJump.VerticalLimiarVelocity = 6;
    t.WallJump.DragVelocity = F("2.5");
    t.WallJump.Impulse = F("7");
    t.WallJump.MinimumAngle = F("80");
    t.Dash.DashForce = F("15");
    t.Dash.DashDurationInTicks = 14;
    t.Dash.ReloadTimeTicks = 30;
    t.Dash.DashCount = 1;
    t.Push.Force = F("1.5");
    TeleportPositionsConfig teleports;
    teleports.Positions = {{"Start", V("-8", "1")}, {"Ramp", V("34", "4")}, {"Shelf", V("6", "3")}};
    scene.AddAsset("configs/teleports", teleports);

    scene.AddBox(V("-10", "-1"), V("20", "1"));                      // floor to x = 10
    scene.AddBox(V("30", "-1"), V("17", "1"));                       // a 3-unit gap, then floor
    scene.AddBox(V("20", "3"), V("0.5", "3"));                       // a wall to slide and jump on
    scene.AddPolygon({V("30", "-1"), V("40", "-1"), V("40", "5")});  // a ramp
    scene.AddBox(V("-2", "3.2"), V("3", "0.2"));                     // a low ceiling
    scene.Build();
    scene.AddSolid(V("5", "2"), V("2", "0.1"), {lattice::ComponentData::Of(TwoWayPlatform{})});
    lattice::PhysicsBody2D body;
    body.Friction = F("0.5");
    scene.AddSolid(V("16", "0.5"), V("0.5", "0.5"), {lattice::ComponentData::Of(body)});
    for (int slot = 0; slot < CHARACTERS; ++slot) {
      const FixedVec2 start{Fixed::FromInt(slot) - Fixed::FromInt(12), F("0.44")};
      const EntityHandle e = scene.AddCharacter(
          slot, start, slot % 2 == 0 ? ControllerScene::BEHAVIOUR : ControllerScene::ADVANCED);
      scene.Give<BetterJump>(e);
      scene.Give<ApexTime>(e);
      scene.Give<JumpInputBuffer>(e);
      scene.Give<CoyoteTime>(e);
      scene.Give<DoubleJump>(e);
      scene.Give<WallJump>(e);
      scene.Give<Dash>(e);
      scene.Give<Push>(e);
      scene.View().Add(e, DropPlatform{});
      characters.push_back(e);
    }
  }

  // Runs ticks [from, to) of the script; false when a tick stops.
  bool Run(int32_t from, int32_t to, std::vector<uint64_t>* checksums = nullptr) {
    for (int32_t tick = from; tick < to; ++tick) {
      for (int slot = 0; slot < CHARACTERS; ++slot)
        scene.Hold(slot, ScriptedInput(tick, slot, seed));
      if (tick % 23 == 7)
        scene.Send(static_cast<int>(Mix(static_cast<uint32_t>(tick)) % CHARACTERS),
                   ScriptedCommand(tick, seed));
      if (!scene.Tick()) return false;
      Jumps += scene.Events<EventOnJump>().size();
      Dashes += scene.Events<EventOnDash>().size();
      Toggles += scene.Events<EventOnSystemToggle>().size();
      for (EntityHandle e : characters) {
        Grabs += scene.Kcc(e).State == KCCState::GRABONEDGE ? 1U : 0U;
        AdvancedTicks +=
            scene.Kcc(e).Behavior == lattice::AssetRef::FromPath(ControllerScene::ADVANCED) ? 1U : 0U;
      }
      if (checksums != nullptr) checksums->push_back(scene.Checksum());
    }
    return true;
  }
};

TEST(MovementDeterminism, EveryModifierOnGivesTheGoldenChecksumInEveryBuild) {
  BusyScene first(1);
  ASSERT_TRUE(first.Run(0, 900)) << first.scene.error;
  // The script does exercise the modifiers, the switches and both controllers.
  EXPECT_GT(first.Jumps, 100u);
  EXPECT_GT(first.Dashes, 50u);
  EXPECT_GT(first.Toggles, 10u);
  EXPECT_GT(first.Grabs, 0u);
  EXPECT_GT(first.AdvancedTicks, 1000u);
  EXPECT_GT(first.scene.Spy().corrections.size(), 0u);
  BusyScene again(1);
  ASSERT_TRUE(again.Run(0, 900));
  EXPECT_EQ(first.scene.Checksum(), again.scene.Checksum());
  BusyScene other(2);
  ASSERT_TRUE(other.Run(0, 900));
  EXPECT_NE(first.scene.Checksum(), other.scene.Checksum());
  // Changes with the frame layout or a movement rule, on purpose; never with the build.
  EXPECT_EQ(first.scene.Checksum(), 0xa28548f474cf6f0eULL) << std::hex << first.scene.Checksum();
}

TEST(MovementDeterminism, TicksComputedAgainFromASavedFrameGiveTheSameBytes) {
  BusyScene busy(3);
  ASSERT_TRUE(busy.Run(0, 300));
  const lattice::FrameBuffer saved = busy.scene.SaveFrame();
  std::vector<uint64_t> first, second;
  ASSERT_TRUE(busy.Run(300, 360, &first));
  busy.scene.RestoreFrame(saved);
  ASSERT_TRUE(busy.Run(300, 360, &second));
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace game::testing
