// The developer commands executed by AgentSystem, sent from the human's slot 0 (spawn number 0) on the
// first race map: checkpoints at 5, 25 and 45, the finish line at 60.
#include <gtest/gtest.h>

#include "simulation/rules/match_fixture.h"

namespace game::testing {
namespace {

struct CommandMatch {
  explicit CommandMatch(MapType type = MapType::Race) : match(Config(type)) {
    match.StartWithHumans(1);
    characters = match.Characters();
    // Agents 10..19 further on, at x = 30..39 between the second and third checkpoints.
    for (size_t n = 10; n < characters.size(); ++n) {
      match.TransformOf(characters[n]).Position = At(20 + int64_t(n), 1);
    }
  }
  static RuntimeConfig Config(MapType type) {
    RuntimeConfig config = ShortMatch(1);
    if (type == MapType::Elimination) config.Map = lattice::AssetRef::FromPath(ELIMINATION);
    return config;
  }
  template <typename C>
  void Send() {
    match.Step([](lattice::TickInputRecord& record) { Match::Send<C>(record, 0); });
  }
  FixedVec2 PositionOf(size_t n) { return match.TransformOf(characters[n]).Position; }
  Agent& AgentOf(size_t n) { return match.AgentOf(characters[n]); }

  Match match;
  std::vector<lattice::EntityHandle> characters;
};

TEST(DeveloperCommands, KillKillsTheCommandingAgentOnly) {
  CommandMatch m;
  m.Send<KillDebugCommand>();
  EXPECT_TRUE(m.AgentOf(0).IsBeingKilled()) << "killed after its own update: it dies on the next tick";
  for (size_t n = 1; n < 20; ++n)
    EXPECT_TRUE(m.AgentOf(n).IsAlive() && !m.AgentOf(n).IsBeingKilled()) << n;
}

// Forward: to the checkpoint after each agent's respawn checkpoint, 2 units on; backward: two before
// that (at least the first), lifted by the spawn number. Every other agent is killed and, updated after
// the commander, dies on the same tick.
TEST(DeveloperCommands, KillBotsMovesEveryOtherAgentToTheNextOrAnEarlierCheckpointAndKillsIt) {
  for (bool forward : {true, false}) {
    CommandMatch m;
    m.match.TransformOf(m.characters[3]).Position = At(7, 1);  // past the first checkpoint
    if (forward) {
      m.Send<KillBotsAndMoveSpawnForwardDebugCommand>();
    } else {
      m.Send<KillBotsAndMoveSpawnBackwardDebugCommand>();
    }
    EXPECT_TRUE(m.AgentOf(0).IsAlive());
    EXPECT_EQ(m.PositionOf(0).X, Fixed{}) << "the commander stays";
    for (size_t n = 1; n < 20; ++n) {
      EXPECT_FALSE(m.AgentOf(n).IsAlive()) << n;
      // Forward: behind 25 the next is 45, behind 5 it is 25, before 5 the first. Backward: two before the
      // next is never past the first checkpoint on this map.
      const int64_t x = !forward ? 7 : (n >= 10 ? 47 : (n >= 5 || n == 3 ? 27 : 7));
      EXPECT_EQ(m.PositionOf(n), At(x, forward ? 1 : 1 + int64_t(n)))
          << (forward ? "forward " : "backward ") << n;
    }
  }
}

TEST(DeveloperCommands, ResetBotsPutsEveryOtherAgentOnItsStartPosition) {
  CommandMatch m;
  m.match.TransformOf(m.characters[0]).Position = At(40, 1);
  m.Send<ResetBotsDebugCommand>();
  EXPECT_EQ(m.PositionOf(0).X, Fixed::FromInt(40));
  for (size_t n = 1; n < 20; ++n) {
    EXPECT_EQ(m.PositionOf(n), AtRaw(int64_t(n) * 65536, 32768)) << n;
  }
}

TEST(DeveloperCommands, TheMoveCommandsPlaceTheCommanderOrEverythingElseRelativeToTheLayout) {
  {
    CommandMatch m;
    m.match.TransformOf(m.characters[0]).Position = At(26, 1);
    m.Send<MoveToNextSpawnDebugCommand>();
    EXPECT_EQ(m.PositionOf(0), At(45, 1));
    m.Send<MoveToNextSpawnDebugCommand>();
    EXPECT_EQ(m.PositionOf(0), At(5, 1)) << "past the last checkpoint the next is the first";
  }
  {
    CommandMatch m;
    m.Send<MoveToFinishDebugCommand>();
    EXPECT_EQ(m.PositionOf(0), At(57, 0));
  }
  {
    CommandMatch m;
    lattice::EntityHandle prop;
    {
      lattice::SimFrame frame = m.match.Frame();
      prop = frame.Create();
      frame.Add(prop, lattice::Transform2D{At(-50, 0), {}});
    }
    m.Send<MoveBotsToFinishDebugCommand>();
    EXPECT_EQ(m.PositionOf(0).X, Fixed{}) << "the commander stays";
    // Every other entity with a transform, in entity order: the characters, then the prop.
    for (size_t n = 1; n < 20; ++n)
      EXPECT_EQ(m.PositionOf(n), At(57, int64_t(n))) << n;
    EXPECT_EQ(m.match.TransformOf(prop).Position, At(57, 20));
  }
}

TEST(DeveloperCommands, FinishAndWinOnARaceMakesTheCommanderTheMatchWinner) {
  CommandMatch m;
  m.Send<FinishAndWinDebugCommand>();
  EXPECT_EQ(m.match.Globals().MapsFinished, 3);
  const auto eliminated = m.match.EventsOf("Eliminated");
  ASSERT_EQ(eliminated.size(), 20u);
  EXPECT_EQ(eliminated[0].Entity, m.characters[0]);
  EXPECT_EQ(eliminated[0].Value, 1) << "the winner is reported eliminated with position 1";
  EXPECT_EQ(m.PositionOf(0).X, Fixed::FromInt(66)) << "finish + 3, then 3 more for crossing";
  // The rest by X, front-most first: 19 .. 10 at x = 39 .. 30, then 9 .. 1.
  for (size_t i = 1; i < eliminated.size(); ++i) {
    EXPECT_EQ(eliminated[i].Entity, m.characters[20 - i]) << i;
    EXPECT_EQ(eliminated[i].Value, int32_t(i + 1));
  }
  EXPECT_TRUE(m.match.EventsOf("RoundFinished").empty());
}

TEST(DeveloperCommands, FinishAndWinElsewhereKillsEveryOtherAgentBetweenTwoTraces) {
  CommandMatch m(MapType::Elimination);
  m.Send<FinishAndWinDebugCommand>();
  const auto traces = m.match.EventsOf("DebugWrite");
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0].Text, "Killing START");
  EXPECT_EQ(traces[1].Text, "Killing END");
  EXPECT_TRUE(m.AgentOf(0).IsAlive());
  for (size_t n = 1; n < 20; ++n)
    EXPECT_FALSE(m.AgentOf(n).IsAlive()) << n;
  // Under the final-map rules (Q = 1, P = 5) the first deaths take positions 5 down to 2; the fourth
  // decides the map and FinishPlayers gives the commander, still alive, position 1: the winner.
  const auto eliminated = m.match.EventsOf("Eliminated");
  ASSERT_GE(eliminated.size(), 5u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(eliminated[i].Value, int32_t(5 - i)) << i;
  EXPECT_EQ(eliminated[4].Entity, m.characters[0]);
  EXPECT_EQ(eliminated[4].Value, 1);
}

}  // namespace
}  // namespace game::testing
