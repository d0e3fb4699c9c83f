// The agent life cycle: kills, death, the respawn countdown and the respawn spot; hazards.
#include <gtest/gtest.h>

#include "simulation/rules/agent_system.h"
#include "simulation/rules/damaging_system.h"
#include "simulation/rules/match_fixture.h"

namespace game::testing {
namespace {

int TicksUntil(Match& match, const std::function<bool()>& done) {
  int ticks = 0;
  while (!done() && ticks < 1000) {
    match.Step();
    ++ticks;
  }
  return ticks;
}

TEST(AgentLifeCycle,
     AKilledRacerLiesDeadOneSecondRespawnsAThirdLaterAtTheCheckpointBehindLiftedBySpawnNumber) {
  Match match(ShortMatch(1));
  match.StartWithHumans(1);
  const lattice::EntityHandle bot = match.Characters()[7];
  match.TransformOf(bot).Position = AtRaw(30 * 65536, 32768);  // between the checkpoints at 25 and 45
  match.AgentOf(bot).SetIsBeingKilled(true);
  match.Step();
  EXPECT_FALSE(match.AgentOf(bot).IsAlive());
  EXPECT_FALSE(match.AgentOf(bot).IsBeingKilled());
  EXPECT_EQ(match.AgentOf(bot).Timer, Fixed::FromInt(1));
  // 1 s at 1092 raw per tick needs 61 ticks, the 0.333 s countdown 21.
  EXPECT_EQ(TicksUntil(match, [&] { return match.AgentOf(bot).IsRespawning(); }), 61);
  EXPECT_EQ(match.AgentOf(bot).Timer, AgentLifeCycle::RESPAWN_TIME);
  EXPECT_EQ(TicksUntil(match, [&] { return match.AgentOf(bot).IsAlive(); }), 21);
  EXPECT_FALSE(match.AgentOf(bot).IsRespawning());
  EXPECT_EQ(match.TransformOf(bot).Position, AtRaw(25 * 65536, 65536 + 7 * 6553));
  lattice::SimFrame frame = match.Frame();
  EXPECT_EQ(frame.Get<CustomKCC>(bot).Velocity, (FixedVec2{Fixed{}, Fixed::FromInt(-20)}));
  EXPECT_FALSE(frame.Get<CustomKCC>(bot).IsGrounded);
}

TEST(AgentLifeCycle, OnAnEliminationMapTheDeadStayDead) {
  RuntimeConfig config = ShortMatch(1);
  config.Map = lattice::AssetRef::FromPath(ELIMINATION);
  Match match(config);
  match.StartWithHumans(1);
  lattice::SimFrame frame = match.Frame();
  const lattice::EntityHandle bot = match.Characters()[4];
  Agent& agent = frame.Get<Agent>(bot);
  agent.Flags = 0;  // dead, and not decided by the finish rules
  agent.Timer = Fixed::FromRaw(10);
  const AgentContext context{bot,
                             &agent,
                             &frame.Get<Bot>(bot),
                             &frame.Get<PlayerLink>(bot),
                             &frame.Get<lattice::Transform2D>(bot),
                             &frame.Get<CustomKCC>(bot)};
  for (int i = 0; i < 100; ++i)
    AgentLifeCycle::Update(frame, context);
  EXPECT_EQ(agent.Flags, 0);
  EXPECT_EQ(agent.Timer, Fixed::FromRaw(10));
}

TEST(AgentLifeCycle, OnlyALiveAgentNotAlreadyBeingKilledAcceptsAKill) {
  struct Case {
    uint8_t Flags;
    bool Accepted;
  };
  const Case cases[] = {{Agent::IS_ALIVE, true},
                        {Agent::IS_ALIVE | Agent::IS_FINISHED, true},
                        {Agent::IS_ALIVE | Agent::IS_BEING_KILLED, false},
                        {0, false},
                        {Agent::IS_RESPAWNING, false}};
  for (const Case& c : cases) {
    Agent agent;
    agent.Flags = c.Flags;
    EXPECT_EQ(AgentLifeCycle::Kill(agent), c.Accepted) << int{c.Flags};
    EXPECT_EQ(agent.IsBeingKilled(), c.Accepted || (c.Flags & Agent::IS_BEING_KILLED) != 0);
  }
}

TEST(AgentLifeCycle, TheRespawnCheckpointIsTheNearestAtOrBehindTheFirstOnATieOrTheFirstWhenNoneIsBehind) {
  LevelConfig level;
  level.SpawnPoints = {{At(5, 1)}, {At(25, 1)}, {At(25, 3)}, {At(45, 1)}};
  struct Case {
    FixedVec2 Position;
    int32_t Closest;  // ClosestIndex
    int32_t Next;     // the developer commands' next index
  };
  const Case cases[] = {
      {At(30, 2), 1, 2},                     // (25, 1) and (25, 3) are equally far: the first in the list
      {At(30, 3), 2, 3}, {At(44, 1), 1, 2},  // (45, 1) is nearer but ahead
      {At(45, 1), 3, 0},  // at the checkpoint's X counts as behind; past the last one, the next is 0
      {At(2, 1), -1, 0},  // before the first checkpoint
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AgentLifeCycle::ClosestIndex(level, c.Position), c.Closest) << c.Position.X.Raw;
    const int32_t expected = c.Closest < 0 ? 0 : c.Closest;
    EXPECT_EQ(AgentLifeCycle::GetClosest(level, c.Position).Position,
              level.SpawnPoints[static_cast<size_t>(expected)].Position);
    EXPECT_EQ(AgentSystem::KillBotsAndMoveSpawnForwardDebugCommandSpawnIndex(level, {c.Position, {}}),
              c.Next);
  }
}

// A box over the checkpoint at 25 covering y 0..top. The respawn spot (checkpoint + 0.7 for spawn
// number 7) moves up in whole units until the character's box is free, triggers do not block, and a
// spot still blocked after the search limit falls back to the checkpoint.
TEST(AgentLifeCycle, ABlockedRespawnSpotMovesUpInWholeUnitsPastAnythingButTriggers) {
  struct Case {
    int64_t HalfHeight;  // of the box, centred at y = HalfHeight
    bool Trigger;
    int64_t Lift;  // units above the stacked checkpoint
  };
  const Case cases[] = {{1, false, 0}, {2, false, 2}, {2, true, 0}, {60, false, 0}};
  for (const Case& c : cases) {
    Match match(ShortMatch(1));
    match.StartWithHumans(1);
    const lattice::EntityHandle bot = match.Characters()[7];
    {
      lattice::SimFrame frame = match.Frame();
      const lattice::EntityHandle box = frame.Create();
      frame.Add(box, lattice::Transform2D{At(25, c.HalfHeight - 1), {}});
      lattice::Collider2D collider;
      collider.Shape = lattice::Shape2D::Box(At(1, c.HalfHeight));
      collider.IsTrigger = c.Trigger;
      frame.Add(box, collider);
      match.TransformOf(bot).Position = At(30, 1);
      match.AgentOf(bot).SetIsBeingKilled(true);
    }
    match.Step();
    ASSERT_TRUE(match.RunUntil([&] { return match.AgentOf(bot).IsAlive(); }, 200));
    EXPECT_EQ(match.TransformOf(bot).Position, AtRaw(25 * 65536, 65536 + 7 * 6553 + c.Lift * 65536))
        << "box half height " << c.HalfHeight << (c.Trigger ? " (trigger)" : "");
  }
}

TEST(Damaging, OnlyAControllerContactWithAHazardEntityKillsAnAgent) {
  Match match(ShortMatch(1));
  match.StartWithHumans(1);
  lattice::SimFrame frame = match.Frame();
  const lattice::EntityHandle character = match.Characters()[2];
  const lattice::EntityHandle hazard = frame.Create();
  frame.Add(hazard, Damaging{});
  const lattice::EntityHandle plain = frame.Create();
  const lattice::EntityHandle agentless = frame.Create();
  struct Case {
    const char* Name;
    lattice::EntityHandle Other;
    int32_t StaticIndex;
    bool Linecast;
    lattice::EntityHandle Character;
    bool Kills;
  };
  const Case cases[] = {{"hazard contact", hazard, -1, false, character, true},
                        {"line probe", hazard, -1, true, character, false},
                        {"static collider", lattice::EntityHandle::Null(), 0, false, character, false},
                        {"harmless entity", plain, -1, false, character, false},
                        {"no agent", hazard, -1, false, agentless, false}};
  DamagingSystem damaging;
  for (const Case& c : cases) {
    frame.Get<Agent>(character).SetIsBeingKilled(false);
    lattice::Hit2D hit;
    hit.Entity = c.Other;
    hit.StaticColliderIndex = c.StaticIndex;
    damaging.KCCCallbacks(frame, c.Character, hit, c.Linecast);
    EXPECT_EQ(frame.Get<Agent>(character).IsBeingKilled(), c.Kills) << c.Name;
  }
}

// The controller reports the contact early in the tick; AgentSystem turns it into death and the finish
// rules of the elimination map decide the character on that same tick.
TEST(Damaging, AHazardTouchedOnAnEliminationMapEliminatesOnTheSameTick) {
  RuntimeConfig config = ShortMatch(1);
  config.Map = lattice::AssetRef::FromPath(ELIMINATION);
  Match match(config);
  match.StartWithHumans(1);
  const lattice::EntityHandle bot = match.Characters()[3];
  match.TransformOf(bot).Position = AtRaw(430 * 65536, 29000);  // standing in the spikes
  const int32_t tick = match.runner.VerifiedTick();
  match.Step();
  EXPECT_FALSE(match.AgentOf(bot).IsAlive());
  const auto eliminated = match.EventsOf("Eliminated");
  ASSERT_EQ(eliminated.size(), 1u);
  EXPECT_EQ(eliminated[0].Tick, tick);
  EXPECT_EQ(eliminated[0].Entity, bot);
  EXPECT_EQ(eliminated[0].Value, 20) << "the first to die takes the last place";
}

}  // namespace
}  // namespace game::testing
