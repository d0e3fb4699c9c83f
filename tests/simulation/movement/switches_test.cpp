// The movement switches: system toggles and their events, teleports, and the controller change.
#include <gtest/gtest.h>

#include <functional>

#include "simulation/movement/apex_time_system.h"
#include "simulation/movement/better_jump_system.h"
#include "simulation/movement/controller_scene.h"
#include "simulation/movement/coyote_time_system.h"
#include "simulation/movement/dash_system.h"
#include "simulation/movement/double_jump_system.h"
#include "simulation/movement/jump_input_buffer_system.h"
#include "simulation/movement/wall_jump_system.h"

namespace game::testing {
namespace {

// Checks the commands that change movement while a session runs: switching systems on and off,
// teleporting the characters and swapping a character's controller. Each test sends a command for
// a slot, runs a tick, and reads the result from the frame and from that tick's events. System
// switches belong to the whole scene but are carried out by the characters of the sending slot, so
// a command needs a character there to have an effect. The switch tests also pin down timing: a
// change shows in the enabled bits after the tick, while the system's own update follows from the
// next tick.
const Fixed STANDING_Y = Fixed::FromRaw(29491 - 655);

// Takes a plain integer rather than a SystemIndex so that tests can also send values outside the
// enumeration.
std::unique_ptr<EnableSystemCommand> Enable(int32_t signal, bool on) {
  auto command = std::make_unique<EnableSystemCommand>();
  command->SystemSignal = signal;
  command->IsEnable = on;
  return command;
}

// The seven switchable systems' enabled bits, in SystemIndex order.
std::vector<bool> Switches(ControllerScene& scene) {
  lattice::SimFrame f = scene.View();
  // Entry i belongs to SystemIndex i + 1, and the tests subtract 1 to find a system here.
  // Reordering the list or the enumeration alone would make them check the wrong system.
  return {f.SystemIsEnabled<BetterJumpSystem>(), f.SystemIsEnabled<ApexTimeSystem>(),
          f.SystemIsEnabled<CoyoteTimeSystem>(), f.SystemIsEnabled<JumpInputBufferSystem>(),
          f.SystemIsEnabled<DoubleJumpSystem>(), f.SystemIsEnabled<WallJumpSystem>(),
          f.SystemIsEnabled<DashSystem>()};
}

struct Switching : ::testing::Test {
  ControllerScene scene;
  EntityHandle character;
  void SetUp() override {
    scene.AddFloor();
    scene.Build();
    // In slot 0, where most of the tests send their commands. Without a character in that slot
    // nobody would execute them.
    character = scene.AddCharacter(0, {Fixed{}, STANDING_Y});
  }
};

TEST_F(Switching, EachSystemIndexSwitchesItsSystemAndReportsIt) {
  for (int32_t index = 1; index <= 7; ++index) {
    SCOPED_TRACE(index);
    // Read afresh each round because the switches stay off: by index 3 the first three entries are
    // already false. Comparing the whole list then shows that only the addressed system changed.
    std::vector<bool> expected = Switches(scene);
    expected[static_cast<size_t>(index - 1)] = false;
    scene.Send(0, Enable(index, false));
    ASSERT_TRUE(scene.Tick());
    EXPECT_EQ(Switches(scene), expected);
    const auto toggles = scene.Events<EventOnSystemToggle>();
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0].Index, static_cast<SystemIndex>(index));
    EXPECT_FALSE(toggles[0].Enabled);
  }
  scene.Send(0, Enable(static_cast<int32_t>(SystemIndex::Dash), true));
  ASSERT_TRUE(scene.Tick());
  EXPECT_TRUE(scene.View().SystemIsEnabled<DashSystem>());
}

TEST_F(Switching, SignalsOutsideOneToSevenChangeNothingAndRaiseNothing) {
  const std::vector<bool> before = Switches(scene);
  for (const int32_t signal : {0, 8, -1, 1 << 20}) {
    SCOPED_TRACE(signal);
    scene.Send(0, Enable(signal, false));
    ASSERT_TRUE(scene.Tick());
    EXPECT_EQ(Switches(scene), before);
    EXPECT_TRUE(scene.Events<EventOnSystemToggle>().empty());
  }
}

TEST_F(Switching, ASwitchToTheCurrentStateIsStillReported) {
  scene.Send(0, Enable(static_cast<int32_t>(SystemIndex::WallJump), true));
  ASSERT_TRUE(scene.Tick());
  ASSERT_EQ(scene.Events<EventOnSystemToggle>().size(), 1u);
  // The event reports the command, not a change of state, so a listener must not take it as proof
  // that the system was in the other state before.
  EXPECT_TRUE(scene.Events<EventOnSystemToggle>()[0].Enabled);
  EXPECT_TRUE(scene.View().SystemIsEnabled<WallJumpSystem>());
}

TEST_F(Switching, ACompoundCommandRaisesItsEventsInOrderAndIgnoresOtherEntries) {
  auto compound = std::make_unique<lattice::CompoundCommand>();
  compound->Commands.push_back(Enable(static_cast<int32_t>(SystemIndex::DoubleJump), true));
  auto change = std::make_unique<ChangeKCCCommand>();
  change->Id = ControllerScene::ADVANCED;
  // The compound takes ownership and `change` is null afterwards. It sits between two switches so
  // that the test also shows that an ignored entry does not stop the ones after it.
  compound->Commands.push_back(std::move(change));
  compound->Commands.push_back(Enable(static_cast<int32_t>(SystemIndex::WallJump), false));
  scene.Send(0, std::move(compound));
  ASSERT_TRUE(scene.Tick());
  const auto toggles = scene.Events<EventOnSystemToggle>();
  ASSERT_EQ(toggles.size(), 2u);
  EXPECT_EQ(toggles[0].Index, SystemIndex::DoubleJump);
  EXPECT_TRUE(toggles[0].Enabled);
  EXPECT_EQ(toggles[1].Index, SystemIndex::WallJump);
  EXPECT_FALSE(toggles[1].Enabled);
  EXPECT_FALSE(scene.View().SystemIsEnabled<WallJumpSystem>());
  EXPECT_EQ(scene.Kcc(character).Behavior, lattice::AssetRef::FromPath(ControllerScene::BEHAVIOUR))
      << "a compound command carries system switches only";
}

TEST_F(Switching, OnlyTheSlotsOwnCharactersExecuteItsCommand) {
  scene.AddCharacter(1, {Fixed::FromInt(5), STANDING_Y});
  scene.Send(1, Enable(static_cast<int32_t>(SystemIndex::Dash), false));
  ASSERT_TRUE(scene.Tick());
  // Slot 0 has a character too, so a count of 2 would mean that characters also run other slots'
  // commands.
  EXPECT_EQ(scene.Events<EventOnSystemToggle>().size(), 1u) << "once, by the one character of slot 1";
  scene.Send(7, Enable(static_cast<int32_t>(SystemIndex::Dash), true));  // no character in slot 7
  ASSERT_TRUE(scene.Tick());
  EXPECT_TRUE(scene.Events<EventOnSystemToggle>().empty());
  // Still off from the first command: the one sent to the empty slot was dropped, not kept or
  // handed to another character.
  EXPECT_FALSE(scene.View().SystemIsEnabled<DashSystem>());
}

TEST(SwitchTiming, ASystemSwitchedOffStillRunsThatTickAndLosesItsSignalAtOnce) {
  ControllerScene scene;
  scene.Tunings.Dash.DashDurationInTicks = 5;
  scene.Tunings.Dash.DashCount = 1;
  scene.AddFloor();
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, {Fixed{}, STANDING_Y});
  // The reference is used only to set up the dash before the first tick. Later checks fetch the
  // component again through View().
  Dash& armed = scene.Give<Dash>(e);
  armed.DashDuration = 5;  // dashing
  armed.DashDir = V("1", "0");
  scene.Send(0, Enable(static_cast<int32_t>(SystemIndex::Dash), false));
  ASSERT_TRUE(scene.Tick());  // tick N
  // The enabled bit is already off after tick N, yet the dash counted down from 5 to 4 in it. The
  // update of a tick in progress is not cut short by the switch.
  EXPECT_FALSE(scene.View().SystemIsEnabled<DashSystem>());
  EXPECT_EQ(scene.View().Get<Dash>(e).DashDuration, 4) << "the step still ran in tick N";

  lattice::SimFrame frame = scene.View();
  // Raised by hand between ticks, to separate signal delivery from the update: a switched-off
  // system stops hearing signals at once, without waiting for another tick.
  frame.Signal(&ISignalOnKCCTunnelingCorrection::OnKCCTunnelingCorrection, e);
  EXPECT_EQ(scene.Spy().corrections.size(), 1u) << "the spy still hears it";
  EXPECT_EQ(scene.View().Get<Dash>(e).DashDuration, 4) << "the switched-off system does not";

  ASSERT_TRUE(scene.Tick(3));
  EXPECT_EQ(scene.View().Get<Dash>(e).DashDuration, 4) << "frozen while off";
  scene.Send(0, Enable(static_cast<int32_t>(SystemIndex::Dash), true));
  ASSERT_TRUE(scene.Tick());
  EXPECT_EQ(scene.View().Get<Dash>(e).DashDuration, 4) << "switched on in this tick: runs from the next";
  ASSERT_TRUE(scene.Tick());
  // The whole countdown reads 5, then 4 in the tick that switched off, 4 through the three ticks
  // while off, 4 in the tick that switched on, and 3 here.
  EXPECT_EQ(scene.View().Get<Dash>(e).DashDuration, 3) << "resumes from the frozen state";
}

// Neither the index nor the path is checked here, so the tests can send an index outside the list
// or the path of a list that was not added.
std::unique_ptr<ChangeTutorialCommand> TeleportTo(int32_t index, const char* positions) {
  auto command = std::make_unique<ChangeTutorialCommand>();
  command->Id = index;
  command->Positions = lattice::AssetRef::FromPath(positions);
  return command;
}

TEST(Teleport, MovesEveryCharacterBotsIncludedToTheListedPosition) {
  ControllerScene scene;
  TeleportPositionsConfig positions;
  positions.Positions = {{"Start", V("1", "2")}, {"Wall", V("-30", "7.5")}};
  scene.AddAsset("configs/teleports", positions);
  scene.AddFloor();
  scene.Build();
  std::vector<EntityHandle> characters;  // two players and a bot, which has a slot of its own
  for (int slot : {0, 1, 15})
    characters.push_back(scene.AddCharacter(slot, {Fixed::FromInt(slot * 3), STANDING_Y}));

  struct Case {
    int32_t index;
    const char* positions;
    bool moves;
  };
  // The list has two entries, so 2 is the first index past the end. The three cases that must not
  // move anyone come before the valid one, and none of them may stop the simulation: Tick still
  // has to return true.
  for (const Case& c : {Case{2, "configs/teleports", false}, Case{-1, "configs/teleports", false},
                        Case{0, "configs/no-such-list", false}, Case{1, "configs/teleports", true}}) {
    SCOPED_TRACE(c.index);
    std::vector<FixedVec2> before;
    for (EntityHandle e : characters)
      before.push_back(scene.Position(e));
    // Sent by slot 1 alone, yet all three characters are expected to move, unlike a controller
    // change, which is sent for the slot's own character. The command also works while input is
    // disabled.
    scene.Send(1, TeleportTo(c.index, c.positions));
    scene.View().Globals<Globals>().InputEnabled = false;  // nothing else moves them
    ASSERT_TRUE(scene.Tick()) << scene.error;
    for (size_t i = 0; i < characters.size(); ++i) {
      EXPECT_EQ(scene.Position(characters[i]), c.moves ? V("-30", "7.5") : before[i]) << i;
    }
  }
}

TEST(ChangeKCC, SwapsTheBehaviourByPathResetsTheNormalAndKeepsTheState) {
  ControllerScene scene;
  scene.AddFloor();
  scene.Build();
  const EntityHandle e = scene.AddCharacter(0, {Fixed{}, F("0.45")}, ControllerScene::ADVANCED);
  ASSERT_TRUE(scene.Tick(2));
  scene.Hold(0, WithJump(IDLE));
  ASSERT_TRUE(scene.Tick());
  ASSERT_EQ(scene.Kcc(e).State, KCCState::JUMPING);

  auto change = [&](std::optional<std::string> path) {
    auto command = std::make_unique<ChangeKCCCommand>();
    command->Id = std::move(path);
    scene.Send(0, std::move(command));
    // A marker value that differs from the (0, -1) a successful change leaves behind. It is
    // written before the tick, so the final check can tell a reset from a normal that already had
    // that value.
    scene.Kcc(e).QueryResult.Normal = V("1", "0");
    return scene.Tick();
  };
  ASSERT_TRUE(change(ControllerScene::BEHAVIOUR));
  EXPECT_EQ(scene.Kcc(e).Behavior, lattice::AssetRef::FromPath(ControllerScene::BEHAVIOUR));
  EXPECT_EQ(scene.Kcc(e).State, KCCState::JUMPING) << "the simple controller never changes State";

  for (const auto& path :
       {std::optional<std::string>{"kcc/none"}, std::optional<std::string>{ControllerScene::CONFIG},
        std::optional<std::string>{}}) {
    ASSERT_TRUE(change(path));
    EXPECT_EQ(scene.Kcc(e).Behavior, lattice::AssetRef::FromPath(ControllerScene::BEHAVIOUR))
        << "not a behaviour: unchanged";
  }

  scene.View().Globals<Globals>().InputEnabled = false;  // keep the controller's own step out of it
  ASSERT_TRUE(change(ControllerScene::ADVANCED));
  EXPECT_EQ(scene.Kcc(e).Behavior, lattice::AssetRef::FromPath(ControllerScene::ADVANCED));
  // Swapping resets the contact normal only. State passes through both swaps unchanged, so the
  // advanced controller takes over a character that still counts as jumping.
  EXPECT_EQ(scene.Kcc(e).QueryResult.Normal, V("0", "-1"));
  EXPECT_EQ(scene.Kcc(e).State, KCCState::JUMPING);
}

}  // namespace
}  // namespace game::testing
