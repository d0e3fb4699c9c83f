/*
 * Pins down what the whole game is built from and how it behaves as one session: its component
 * kinds, the order of its systems and signal receivers, the source of a character's input, the
 * movement flags, and the exact state after a scripted run. Lists are read from the simulation
 * itself, before it is moved into a SessionRunner. Tests that need a frame start the runner first
 * and then work on the frame it hands out. ScriptedRun combines all of this and reduces the result
 * to one checksum.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/game_fixture.h"

namespace game {
namespace {

using namespace game::testing;

// The frame holds the kinds the game and its bots use, no more: the platform's, then the game's in
// alphabetical order.
TEST(ComponentList, OnlyTheKindsTheGameUsesInRegistrationOrder) {
  PlatformerGame game;
  auto sim = MakeGameSimulation(game);
  std::vector<std::string> gameKinds;
  // Order() also returns the platform's own kinds. Those have an index below FIRST_GAME_COMPONENT
  // and are filtered out, so the list below names the game's kinds only.
  for (const lattice::ComponentTypeIndex index : sim->Components().Order())
    if (index >= lattice::FIRST_GAME_COMPONENT) gameKinds.push_back(sim->Components().Kind(index).Name);
  const std::vector<std::string> expected = {"AIBlackboardComponent",
                                             "Agent",
                                             "ApexTime",
                                             "BetterJump",
                                             "Bot",
                                             "BotWait",
                                             "CoyoteTime",
                                             "CustomKCC",
                                             "Damaging",
                                             "Dash",
                                             "DestructiblePlatform",
                                             "DoubleJump",
                                             "DropPlatform",
                                             "HFSMAgent",
                                             "JumpInputBuffer",
                                             "MovingPlatform",
                                             "PlayerLink",
                                             "Push",
                                             "SpinPlatform",
                                             "TwoWayPlatform",
                                             "WallJump"};
  // The whole vectors are compared, so an added, missing or moved kind fails the test. A new
  // component has to be entered at its place in the list.
  EXPECT_EQ(gameKinds, expected);
}

TEST(SystemList, ThirtyTwoSystemsInTheirFixedOrderAllEnabledAndInputDisabledAtCreation) {
  PlatformerGame game;
  auto sim = MakeGameSimulation(game);
  const std::vector<std::string> expected = {"PredictionCulling2D",
                                             "PredictionCulling3D",
                                             "BroadPhaseQueryKCCSystem",
                                             "PhysicsStep2D",
                                             "PhysicsStep3D",
                                             "DebugCommandExecutor",
                                             "Navigation",
                                             "MapEntityCreation",
                                             "PlayerConnection",
                                             "AISystem",
                                             "CustomKCCSystem",
                                             "TwoWayPlatformSystem",
                                             "InteractiveManagementSystem",
                                             "BetterJumpSystem",
                                             "ApexTimeSystem",
                                             "JumpInputBufferSystem",
                                             "MovementSystem",
                                             "CoyoteTimeSystem",
                                             "DoubleJumpSystem",
                                             "WallJumpSystem",
                                             "DashSystem",
                                             "SpinPlatformSystem",
                                             "DestructiblePlatformSystem",
                                             "MovingPlatformSystem",
                                             "SpawnerSystem",
                                             "PushSystem",
                                             "AgentSystem",
                                             "DamagingSystem",
                                             "FinishSystem",
                                             "GameStartSystem",
                                             "MapChangeSystem",
                                             "TimeoutFinishSystem"};
  // This stops the test on a different count, because the loop below uses the expected list's
  // indices on the schedule.
  ASSERT_EQ(sim->Schedule().Count(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(sim->Schedule().At(i).Name(), expected[i]) << i;

  // The simulation is moved into the runner and the local pointer is empty afterwards, so the
  // checks on the schedule have to come first.
  lattice::SessionRunner runner(std::move(sim));
  ASSERT_TRUE(runner.Start().Ok) << runner.Failure();
  lattice::SimFrame frame = runner.View(false);
  // A system's number is its position in the list above, 0 for PredictionCulling2D up to 31 for
  // TimeoutFinishSystem.
  for (int i = 0; i < 32; ++i)
    EXPECT_TRUE(frame.IsSystemEnabled(i)) << i;
  EXPECT_FALSE(GlobalsOf(frame).InputEnabled);
  EXPECT_EQ(frame.Count<MovingPlatform>(), 100) << "the map's entities are created with the first frame";
  EXPECT_EQ(frame.Count<lattice::Transform2D>(), 300);
}

TEST(SystemList, KccCallbacksReachTheSixImplementersInTableOrder) {
  PlatformerGame game;
  auto sim = MakeGameSimulation(game);
  std::vector<std::string> names;
  // Implementers carry only a system index, so the names are looked up in the schedule. They come
  // in the order of the system list: TwoWayPlatformSystem is at 11, SpinPlatformSystem at 21 and
  // DamagingSystem at 27.
  for (const auto& implementer : sim->Schedule().Implementers(ISignalKCCCallbacks::SIGNAL_ID)) {
    names.emplace_back(sim->Schedule().At(static_cast<size_t>(implementer.SystemIndex)).Name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"TwoWayPlatformSystem", "SpinPlatformSystem",
                                             "DestructiblePlatformSystem", "MovingPlatformSystem",
                                             "PushSystem", "DamagingSystem"}));
  ASSERT_EQ(sim->Schedule().Implementers(ISignalOnKCCTunnelingCorrection::SIGNAL_ID).size(), 1u);
  // The size is asserted first because the next two checks read entries 0 and 1.
  ASSERT_EQ(sim->Schedule().Implementers(lattice::ISignalOnMapChanged::SIGNAL_ID).size(), 2u);
  // Position 7 in the system list is MapEntityCreation and position 30 is MapChangeSystem.
  // Inserting a system ahead of either one shifts these numbers.
  EXPECT_EQ(sim->Schedule().Implementers(lattice::ISignalOnMapChanged::SIGNAL_ID)[0].SystemIndex, 7);
  EXPECT_EQ(sim->Schedule().Implementers(lattice::ISignalOnMapChanged::SIGNAL_ID)[1].SystemIndex, 30);
}

TEST(InputHelper, ABotsInputReplacesItsSlotsUntilItIsDeactivated) {
  PlatformerGame game;
  lattice::SessionRunner runner(MakeGameSimulation(game));
  ASSERT_TRUE(runner.Start().Ok);
  lattice::SimFrame frame = runner.View(false);
  const lattice::EntityHandle character = frame.Create(CharacterComponents(3, {}));
  Input slotInput;
  // The slot gets 135 and the bot 46, so the value that comes back shows which of the two was
  // used.
  slotInput.EncodedMovementDirection = 135;
  SetPlayerInput(frame, 3, slotInput);
  // This is a reference into the frame, so switching IsActive off further down is seen by the next
  // GetInput call. The bot's own input of 46 stays in place then and is simply not used.
  Bot& bot = frame.Get<Bot>(character);
  bot.IsActive = true;
  bot.Input.EncodedMovementDirection = 46;
  const PlayerLink link = frame.Get<PlayerLink>(character);
  EXPECT_EQ(InputHelper::GetInput(frame, link, character)->EncodedMovementDirection, 46);
  bot.IsActive = false;
  EXPECT_EQ(InputHelper::GetInput(frame, link, character)->EncodedMovementDirection, 135);

  const lattice::EntityHandle botless = frame.Create();
  // The link is valid and its slot has input, yet the call throws: the entity itself must have a
  // Bot component before the slot is considered.
  EXPECT_THROW(InputHelper::GetInput(frame, link, botless), lattice::SimulationError);
  try {
    // Valid slots are 0 to 19, so 20 is the first one past the end. FAIL is reached only if
    // nothing was thrown, and the message has to mention the player.
    GetPlayerInput(frame, 20);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("player"), std::string::npos);
  }
  EXPECT_THROW(SetPlayerInput(frame, -1, Input{}), std::out_of_range);
}

TEST(Agent, MovementIsDisabledUnlessAliveAndNotKilledFinishedOrEliminated) {
  Agent agent;
  // No flag is set on a new agent, so not being alive is by itself enough to disable movement.
  EXPECT_TRUE(agent.MovementDisabled());
  agent.SetIsAlive(true);
  EXPECT_FALSE(agent.MovementDisabled());
  agent.SetIsRespawning(true);
  EXPECT_FALSE(agent.MovementDisabled()) << "the respawning bit is not part of the mask";
  for (uint8_t bit : {Agent::IS_BEING_KILLED, Agent::IS_FINISHED, Agent::IS_ELIMINATED}) {
    // Each bit is added to a copy of the living agent, so the bits are tested one at a time and
    // not piled up.
    Agent copy = agent;
    copy.Flags |= bit;
    EXPECT_TRUE(copy.MovementDisabled()) << int{bit};
  }
  agent.SetIsAlive(false);
  // Clearing the alive flag must leave the other bits alone: the respawning bit set earlier is the
  // only one left.
  EXPECT_EQ(agent.Flags, Agent::IS_RESPAWNING);
}

// Runs the same scripted session and returns the checksum of the last verified frame.
uint64_t ScriptedRun(int32_t seed) {
  PlatformerGame game;
  lattice::SessionRunner runner(MakeGameSimulation(game, seed));
  // A failed start or step returns 0. Two failed runs would compare equal, but 0 differs from the
  // golden value, so the last check still catches them.
  if (!runner.Start().Ok) return 0;
  {
    // The characters are written into the frame before the first step, so they are present from
    // tick 0. The inner scope ends this view before stepping begins.
    lattice::SimFrame frame = runner.View(false);
    AddCharacters(frame);
  }
  for (int32_t tick = 0; tick < 120; ++tick) {
    lattice::TickInputRecord record;
    record.Tick = tick;
    for (int slot = 0; slot < 20; ++slot) {
      // The input depends on nothing but tick and slot, so every run gets the same script. The
      // direction stays between 0 and 180: tick 30 and slot 5 give 215 % 181 = 34. The second
      // field is true there because 35 % 5 is 0, and the third because 30 % 3 is 0.
      const WireInput input{static_cast<uint8_t>((tick * 7 + slot) % 181), (tick + slot) % 5 == 0,
                            tick % 3 == 0, false};
      const auto bytes = EncodeWireInput(input);
      record.Slots[static_cast<size_t>(slot)].Input.assign(bytes.begin(), bytes.end());
    }
    // A player joins in slot 0 after three ticks have run, so handling the join in a running
    // session is part of the checksum. The data must be in the record before Step takes it over.
    if (tick == 3) {
      RuntimePlayer player;
      player.NickName = "Tester";
      record.Slots[0].PlayerData = RuntimePlayer::ToByteArray(player);
    }
    if (!runner.Step(std::move(record)).Ok) return 0;
    lattice::SimFrame frame = runner.View(false);
    // The drawn value is dropped; what counts is that the frame's generator moves on by one draw
    // after each step.
    frame.Rng().Next(0, 670);  // stand-in for the rules' draws
  }
  return runner.VerifiedFrame().Checksum();
}

// The same golden value in every build preset (-O0, -O2, sanitizers) proves the frame bytes do not
// depend on the compiler's choices. A change of the frame layout or of a rule changes it on purpose.
TEST(Determinism, AScriptedSessionEndsOnTheGoldenChecksumInEveryBuild) {
  const uint64_t checksum = ScriptedRun(77);
  EXPECT_EQ(checksum, ScriptedRun(77));
  // A checksum that ignored the state would pass the comparison of equal seeds, so a different
  // seed has to give a different value.
  EXPECT_NE(checksum, ScriptedRun(78));
  // On a mismatch the actual value is printed in hexadecimal, the same notation as the constant it
  // has to be compared with.
  EXPECT_EQ(checksum, 0x56988c2ec9ecc8a5ULL) << std::hex << checksum;
}

}  // namespace
}  // namespace game
