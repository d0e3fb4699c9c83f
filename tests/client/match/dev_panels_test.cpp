/*
 * Drives the developer tools and inspects the commands they send. A recording session stands in
 * for the match, so each key press, click or menu choice can be checked by count, type and content
 * in `sent`. In the other direction, simulation events pass from a dispatcher through the hub to
 * the panels, whose buttons and stored states follow them. The tools get the session through a
 * callable rather than holding it themselves.
 */
#include "client/match/dev_panels.h"

#include <gtest/gtest.h>

#include "engine/app/ui/canvas.h"
#include "simulation/model/commands.h"
#include "simulation/model/events.h"
#include "tests/client/match/recording_session.h"

namespace client {
namespace {

using lattice::app::InputState;
using lattice::app::Key;

struct ToolFixture : ::testing::Test {
  InputState input;
  testing::RecordingSession session;
  SimEventHub hub;
  lattice::app::ui::Canvas canvas;
  SessionSource source = [this]() -> MatchSession* { return &session; };
};

TEST_F(ToolFixture, TabCyclesTheControllersWithTheLabelFollowing) {
  auto& tool = canvas.Emplace<ChangeMovementSystem>(input, source);
  // The first press selects the advanced controller, so the tool starts out as if the simple one
  // were in use.
  const char* expected[] = {ChangeMovementSystem::ADVANCED_KCC, ChangeMovementSystem::SIMPLE_KCC,
                            ChangeMovementSystem::ADVANCED_KCC};
  const char* labels[] = {"Using <b>Advanced2DKCC</b>", "Using <b>Simple2DKCC</b>",
                          "Using <b>Advanced2DKCC</b>"};
  for (int press = 0; press < 3; ++press) {
    input.BeginFrame();
    input.InjectKey(Key::Tab, true);
    tool.Update();
    // The key is released in a frame of its own so that the next press counts as new; the count
    // below also shows that a release sends nothing.
    input.BeginFrame();
    input.InjectKey(Key::Tab, false);
    tool.Update();
    ASSERT_EQ(session.sent.size(), static_cast<size_t>(press + 1));
    // A cast to a reference throws if the command has another type, so a wrong command fails the
    // test here.
    auto& command = dynamic_cast<game::ChangeKCCCommand&>(*session.sent.back());
    EXPECT_EQ(command.Id.value_or(""), expected[press]);
    EXPECT_EQ(tool._currentKccName->Text(), labels[press]);
  }
}

TEST_F(ToolFixture, AnUnknownCurrentControllerRepeatsItsPathAndLeavesTheLabel) {
  auto& tool = canvas.Emplace<ChangeMovementSystem>(input, source);
  tool._currentKcc = "configs/controller/Other";
  input.BeginFrame();
  input.InjectKey(Key::Tab, true);
  tool.Update();
  ASSERT_EQ(session.sent.size(), 1u);
  EXPECT_EQ(dynamic_cast<game::ChangeKCCCommand&>(*session.sent[0]).Id.value_or(""),
            "configs/controller/Other");
  EXPECT_EQ(tool._currentKccName->Text(), "");
}

TEST_F(ToolFixture, APanelOfNothingSendsOneCompoundOfSevenSwitchesOffAndMakesNoButton) {
  auto& panel = canvas.Emplace<ToggleSystems>("ToggleSystems", source, hub);
  panel.EnablePannel(true);
  ASSERT_EQ(session.sent.size(), 1u);
  auto& compound = dynamic_cast<lattice::CompoundCommand&>(*session.sent[0]);
  ASSERT_EQ(compound.Commands.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    auto& entry = dynamic_cast<game::EnableSystemCommand&>(*compound.Commands[i]);
    // Signals count from 1 while the list counts from 0, so entry 0 carries 1 and the last entry
    // carries 7.
    EXPECT_EQ(entry.SystemSignal, static_cast<int32_t>(i + 1));
    EXPECT_FALSE(entry.IsEnable);
  }
  // Buttons are made only for systems whose state is on; the commands cover all seven either way.
  EXPECT_EQ(panel.Panel->ChildCount(), 0u);
}

TEST_F(ToolFixture, ButtonsFollowTheSimulationsToggleEventsAndClicksSendTheNegation) {
  auto& panel = canvas.Emplace<ToggleSystems>("ToggleSystems", source, hub);
  // States use the same order as the signals, shifted by one: index 0 belongs to signal 1 and
  // index 6 to Dash, signal 7.
  panel.States[0] = true;  // BetterJump
  panel.States[6] = true;  // Dash
  panel.RegisterOnEvent();
  panel.EnablePannel(true);
  ASSERT_NE(panel.ButtonOf(game::SystemIndex::Dash), nullptr);
  EXPECT_EQ(panel.ButtonOf(game::SystemIndex::CoyoteTime), nullptr);
  EXPECT_EQ(panel.Panel->FindPath("BetterJump"), panel.ButtonOf(game::SystemIndex::BetterJump));

  lattice::EventDispatcher events;
  hub.Attach(&events);
  game::EventOnSystemToggle toggled{};
  toggled.Index = game::SystemIndex::Dash;
  toggled.Enabled = 0;
  events.Dispatch(game::EventOnSystemToggle::EVENT_ID, lattice::EventDelivery::Raised, &toggled, {});
  EXPECT_EQ(panel.ButtonOf(game::SystemIndex::Dash)->Colors().Normal, ToggleSystems::OFF_COLOR);
  EXPECT_FALSE(panel.StateOf(game::SystemIndex::Dash));
  toggled.Index = game::SystemIndex::CoyoteTime;  // no button: ignored
  events.Dispatch(game::EventOnSystemToggle::EVENT_ID, lattice::EventDelivery::Raised, &toggled, {});

  // Drops the compound command sent when the panel was enabled, so only the click's command is
  // counted.
  session.sent.clear();
  panel.ButtonOf(game::SystemIndex::Dash)->OnClicked.Emit();
  ASSERT_EQ(session.sent.size(), 1u);
  auto& command = dynamic_cast<game::EnableSystemCommand&>(*session.sent[0]);
  EXPECT_EQ(command.SystemSignal, 7);
  EXPECT_TRUE(command.IsEnable);  // the negation of "off"
  // The stored state flips with the click itself, without waiting for an event from the
  // simulation.
  EXPECT_TRUE(panel.StateOf(game::SystemIndex::Dash));
  // The dispatcher is local and dies before the hub, which belongs to the fixture, so the hub must
  // let go of it first.
  hub.Attach(nullptr);
}

TEST_F(ToolFixture, TeleportingSwitchesThePanelsAndMovesEveryoneThere) {
  game::TeleportPositionsConfig positions;
  positions.Positions = {{"Start", {}}, {"Pit", {}}};
  const auto ref = lattice::AssetRef::FromPath("configs/movement/TutorialTeleports");
  auto& levels = canvas.Emplace<ChangeLevels>(source, &positions, ref);
  auto& first = levels.Emplace<ToggleSystems>("Level0", source, hub);
  auto& second = levels.Emplace<ToggleSystems>("Level1", source, hub);
  // A panel's place in this list is its level number, the same index that picks the teleport
  // position.
  levels.Toggles = {&first, &second};
  auto& menu = canvas.Emplace<DropDownTeleport>(levels, &positions);
  ASSERT_EQ(menu.dropDown->Options().size(), 2u);
  EXPECT_EQ(menu.dropDown->Options()[1].Text, "Pit");
  // Choosing an option starts the whole chain: the level changes, the old panel goes off, the new
  // one comes on, and the teleport is sent.
  menu.dropDown->SetValue(1);
  EXPECT_EQ(levels.CurrentLevel, 1);
  EXPECT_FALSE(first.Panel->ActiveSelf());
  EXPECT_TRUE(second.Panel->ActiveSelf());
  // Exactly two also means that switching off the old panel sends no command.
  ASSERT_EQ(session.sent.size(), 2u);  // the new level's panel, then the teleport
  auto& teleport = dynamic_cast<game::ChangeTutorialCommand&>(*session.sent[1]);
  EXPECT_EQ(teleport.Id, 1);
  EXPECT_EQ(teleport.Positions.Id, ref.Id);
}

}  // namespace
}  // namespace client
