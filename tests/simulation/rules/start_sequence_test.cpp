// The start sequence of a map and the spawning of players.
#include <gtest/gtest.h>

#include "simulation/rules/game_start_system.h"
#include "simulation/rules/match_fixture.h"

namespace game::testing {
namespace {

std::vector<int32_t> CounterValues(const Match& match) {
  std::vector<int32_t> values;
  for (const Recorded& event : match.EventsOf("Counter"))
    values.push_back(event.Value);
  return values;
}

// With the default delays (6 s map showing + 3 s countdown) and one expected human.
TEST(StartSequence, CountsDownNineToZeroAndRaisesZeroTwiceOnlyWhenTheTickDoesNotDivideTheDelay) {
  struct Case {
    int32_t TickRate;
    int Zeros;
  };
  for (const Case c : {Case{60, 2}, Case{4, 1}}) {
    RuntimeConfig config = ShortMatch(1);
    config.MapShowingTime = Fixed::FromInt(6);
    config.CountDownTime = Fixed::FromInt(3);
    Match match(config, 20, c.TickRate);
    ASSERT_EQ(match.EventsOf("CoreGameEntered").size(), 1u);
    match.StartWithHumans(1);

    std::vector<int32_t> expected = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    for (int i = 0; i < c.Zeros; ++i)
      expected.push_back(0);
    EXPECT_EQ(CounterValues(match), expected) << "tick rate " << c.TickRate;

    // The human is counted on tick 0, which restarts the delay; the countdown starts on tick 1, and the
    // event v comes on the first tick whose counter is below v.
    const auto counters = match.EventsOf("Counter");
    const int64_t dt = Fixed::FromRatio(1, c.TickRate).Raw;
    for (size_t i = 0; i + 1 < 9; ++i) {
      const int64_t v = counters[i].Value;
      int32_t tick = 1;
      while (9 * 65536 - tick * dt >= v * 65536)
        ++tick;
      EXPECT_EQ(counters[i].Tick, tick) << "event " << v << " at tick rate " << c.TickRate;
    }
    EXPECT_EQ(counters.front().Tick, 1);
    EXPECT_EQ(counters.back().Tick, match.runner.VerifiedTick() - 1) << "the last 0 comes with input enabled";
    if (c.Zeros == 2) {
      EXPECT_EQ(counters[counters.size() - 2].Tick + 1, counters.back().Tick);
    }

    // The bots are created on the tick of the first countdown event.
    const auto spawned = match.EventsOf("PlayerDataSet");
    ASSERT_EQ(spawned.size(), 20u);
    EXPECT_EQ(spawned[0].Tick, 0);
    for (size_t i = 1; i < spawned.size(); ++i)
      EXPECT_EQ(spawned[i].Tick, 1) << i;
  }
}

TEST(StartSequence, ACounterLandingOnAWholeSecondRaisesItsEventOnTheNextTick) {
  RuntimeConfig config = ShortMatch(0);
  config.MapShowingTime = Fixed::FromInt(6);
  config.CountDownTime = Fixed::FromInt(3);
  Match match(config, 20, 4);  // 0.25 s per tick: the counter is 8.0 after 4 ticks of the countdown
  match.Run(10);
  const auto counters = match.EventsOf("Counter");
  ASSERT_GE(counters.size(), 2u);
  EXPECT_EQ(counters[0].Value, 9);
  EXPECT_EQ(counters[0].Tick, 1);
  EXPECT_EQ(counters[1].Value, 8);
  EXPECT_EQ(counters[1].Tick, 5) << "counter 8.0 on tick 4 raises nothing";
}

// RealPlayers = 2. The first delay is the wait; when it runs out the full delay starts again, and input
// comes at its end. Without the second human there are no countdown events and no bots; a human who
// arrives during the second delay starts the countdown events and the bots from then on.
TEST(StartSequence, MissingHumansAreWaitedForOnceThenTheMapStartsWithoutThem) {
  for (bool lateHuman : {false, true}) {
    Match match(ShortMatch(2));  // delay 0.25 s: 16 ticks at 60 Hz
    match.Step([&](lattice::TickInputRecord& record) { match.Join(record, 0); });
    ASSERT_TRUE(match.RunUntil([&] { return bool(match.Globals().AllPlayersJoined); }));
    EXPECT_EQ(match.runner.VerifiedTick(), 17)
        << "16 decrements, then the tick that finds the counter run out";
    EXPECT_TRUE(match.EventsOf("Counter").empty());
    if (lateHuman) {
      match.Run(3);
      match.Step([&](lattice::TickInputRecord& record) { match.Join(record, 1); });
    }
    ASSERT_TRUE(match.RunUntil([&] { return bool(match.Globals().InputEnabled); }));
    const auto counters = CounterValues(match);
    const size_t characters = match.Characters().size();
    if (lateHuman) {
      EXPECT_EQ(counters.front(), 1);
      EXPECT_EQ(counters.back(), 0);
      EXPECT_EQ(characters, 20u) << "the bots come with the first countdown event";
      EXPECT_TRUE(match.Globals().BotsCreated);
    } else {
      EXPECT_EQ(counters, std::vector<int32_t>{0});
      EXPECT_EQ(characters, 1u);
      EXPECT_FALSE(match.Globals().BotsCreated);
    }
    EXPECT_EQ(match.runner.VerifiedTick(), 34) << "the second delay is as long as the first";
  }
}

TEST(StartSequence, WithoutExpectedHumansTheBotsComeOnTheSecondTickWithTheFirstCountdownEvent) {
  Match match(ShortMatch(0));
  match.Step();
  EXPECT_TRUE(match.Globals().AllPlayersJoined);
  EXPECT_TRUE(match.EventsOf("PlayerDataSet").empty());
  match.Step();
  ASSERT_EQ(match.EventsOf("Counter").size(), 1u);
  EXPECT_EQ(match.EventsOf("Counter")[0].Tick, 1);
  EXPECT_EQ(match.EventsOf("PlayerDataSet").size(), 20u);
  EXPECT_EQ(match.Globals().PlayersJoined, 0) << "bots are not players who joined";
  EXPECT_EQ(match.Globals().SpawnedCount, 20);
}

TEST(StartSequence, GetCounterAddsTheQualifiedShowingTimeAfterTheFirstMap) {
  RuntimeConfig config;
  config.Map = lattice::AssetRef::FromPath(RACE_A);
  config.SimulationConfig = lattice::AssetRef::FromPath(SETTINGS);
  config.MapsToPlay = 1;
  Match match(config);
  lattice::SimFrame frame = match.Frame();
  EXPECT_EQ(GameStartSystem::GetCounter(frame), Fixed::FromInt(9));
  EXPECT_EQ(GlobalsOf(frame).StartingCounter, Fixed::FromInt(9));
  EXPECT_EQ(GlobalsOf(frame).LastCounterEvent, 2147483647);
  GlobalsOf(frame).MapsFinished = 1;
  EXPECT_EQ(GameStartSystem::GetCounter(frame), Fixed::FromInt(19));
}

// Humans spawn in delivery order (slots in ascending order within a tick), bots after them, and a human
// delivered after the bots takes the next number.
TEST(Spawning, SpawnNumbersFollowDeliveryOrderAndPickTheStartPositions) {
  Match match(ShortMatch(2));
  match.Step([&](lattice::TickInputRecord& record) {
    match.Join(record, 3);
    match.Join(record, 0);
  });
  match.Run(2);
  match.Step([&](lattice::TickInputRecord& record) { match.Join(record, 1); });
  const auto characters = match.Characters();
  ASSERT_EQ(characters.size(), 21u);
  const int32_t expectedSlots[] = {0, 3, 3, 4};  // spawn 0, 1, then the bots take SpawnedCount + 1
  for (int n = 0; n < 4; ++n)
    EXPECT_EQ(match.AgentOf(characters[static_cast<size_t>(n)]).PlayerRef.Index, expectedSlots[n]);
  EXPECT_EQ(match.AgentOf(characters[19]).PlayerRef.Index, 20) << "the last bot takes slot 20";
  EXPECT_EQ(match.AgentOf(characters[20]).PlayerRef.Index, 1) << "the late human";
  for (size_t n = 0; n < 20; ++n) {
    lattice::SimFrame frame = match.Frame();
    EXPECT_EQ(frame.Get<lattice::Transform2D>(characters[n]).Position.X,
              Fixed::FromInt(static_cast<int64_t>(n)));
    EXPECT_EQ(frame.Get<PlayerLink>(characters[n]).Id, match.AgentOf(characters[n]).PlayerRef);
    EXPECT_EQ(match.AgentOf(characters[n]).PlayerEntity, characters[n]);
    EXPECT_TRUE(match.AgentOf(characters[n]).IsAlive());
  }
  // Spawn number 20 has no start position of its own: the first one, one unit higher.
  EXPECT_EQ(match.TransformOf(characters[20]).Position, (FixedVec2{Fixed{}, Fixed::FromRaw(32768 + 65536)}));
  EXPECT_EQ(match.Globals().PlayersJoined, 3);
}

TEST(Spawning, DataDeliveredAgainKeepsTheCharacterAndUnknownPrototypesSpawnNothing) {
  Match match(ShortMatch(3));
  match.Step([&](lattice::TickInputRecord& record) {
    match.Join(record, 0);
    match.Join(record, 1, "prototypes/nothing");
  });
  match.Step([&](lattice::TickInputRecord& record) { match.Join(record, 0); });
  EXPECT_EQ(match.Characters().size(), 1u);
  EXPECT_EQ(match.Globals().PlayersJoined, 1);
  EXPECT_EQ(match.Globals().SpawnedCount, 1);
  EXPECT_EQ(match.EventsOf("PlayerDataSet").size(), 1u);
  ASSERT_EQ(match.log.size(), 2u);
  EXPECT_NE(match.log[0].find("slot 1 names no entity prototype"), std::string::npos) << match.log[0];
  EXPECT_NE(match.log[1].find("delivered again"), std::string::npos) << match.log[1];
}

}  // namespace
}  // namespace game::testing
