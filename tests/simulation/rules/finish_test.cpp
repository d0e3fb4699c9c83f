// Finishing, qualification, elimination and the change from map to map.
#include <gtest/gtest.h>

#include "engine/hfsm/hfsm_manager.h"
#include "simulation/rules/finish_system.h"
#include "simulation/rules/map_change_system.h"
#include "simulation/rules/match_fixture.h"

namespace game::testing {
namespace {

struct Result {
  int32_t Spawn;
  int32_t Position;
  bool operator==(const Result&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Result& r) {
  return out << "spawn " << r.Spawn << " @" << r.Position;
}

// The results of a kind, as (spawn number, position).
std::vector<Result> Results(Match& match, const char* kind) {
  std::vector<Result> results;
  for (const Recorded& event : match.EventsOf(kind))
    results.push_back({match.AgentOf(event.Entity).SpawnNumber, event.Value});
  return results;
}

void Cross(Match& match, std::initializer_list<int> spawns, int64_t x = 61) {
  const auto characters = match.Characters();
  for (int n : spawns)
    match.TransformOf(characters[static_cast<size_t>(n)]).Position = At(x, 1);
  match.Step();
}

void Kill(Match& match, std::initializer_list<int> spawns) {
  const auto characters = match.Characters();
  for (int n : spawns)
    match.AgentOf(characters[static_cast<size_t>(n)]).SetIsBeingKilled(true);
  match.Step();
}

// Leaves only spawn numbers below `inPlay` in the match, as earlier maps would have.
void EliminateFrom(Match& match, int inPlay, uint8_t mapsFinished) {
  match.Globals().MapsFinished = mapsFinished;
  const auto characters = match.Characters();
  for (size_t n = static_cast<size_t>(inPlay); n < characters.size(); ++n) {
    match.AgentOf(characters[n]).Flags = Agent::IS_ELIMINATED;
  }
}

TEST(FinishCounts, TwentyCharactersGoTwentyFifteenTenFiveOneWithTheDefaultDropOuts) {
  Match match(ShortMatch(0));
  match.Run(2);
  lattice::SimFrame frame = match.Frame();
  ASSERT_EQ(GlobalsOf(frame).SpawnedCount, 20);
  const int32_t qualifying[] = {15, 10, 5, 1, 1};
  const int32_t inMatch[] = {20, 15, 10, 5, 1};
  for (uint8_t maps = 0; maps <= 4; ++maps) {
    GlobalsOf(frame).MapsFinished = maps;
    EXPECT_EQ(FinishSystem::GetQualifyingCount(frame), qualifying[maps]) << int{maps};
    EXPECT_EQ(FinishSystem::GetPlayersInMatchCount(frame), inMatch[maps]) << int{maps};
  }
}

// Race, map 1 of 4: the first 15 qualify in crossing order (same-tick crossers in entity order however far
// past the line); the 15th makes FinishPlayers eliminate the other five by X, front-most first, equal X
// in entity order; the round ends on that tick and the next map comes RoundEndDelay later.
TEST(Finish, ARaceQualifiesFifteenInCrossingOrderAndEliminatesTheRestByDistance) {
  Match match(ShortMatch(1));
  std::vector<std::string> labels;
  dynamic_cast<FinishSystem&>(match.runner.Sim().Schedule().At(28)).Diagnostics =
      [&](std::string_view label) { labels.emplace_back(label); };
  match.StartWithHumans(1);
  const auto characters = match.Characters();
  match.TransformOf(characters[3]).Position = At(65, 1);
  Cross(match, {1});  // spawn 1 at 61 and spawn 3 at 65 cross on the same tick
  EXPECT_EQ(match.TransformOf(characters[1]).Position.X, Fixed::FromInt(64)) << "moved 3 on past the line";
  for (int n : {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
    Cross(match, {n});
  const std::pair<int, int64_t> stragglers[] = {{0, 10}, {16, 20}, {17, 20}, {18, 5}, {19, 30}};
  for (const auto& [n, x] : stragglers)
    match.TransformOf(characters[static_cast<size_t>(n)]).Position = At(x, 1);
  const int32_t decided = match.runner.VerifiedTick();
  Cross(match, {15});

  std::vector<Result> qualified = {{1, 1}, {3, 2}};
  for (int n = 2, position = 3; n <= 15; ++n) {
    if (n != 3) qualified.push_back({n, position++});
  }
  EXPECT_EQ(Results(match, "Qualified"), qualified);
  EXPECT_EQ(Results(match, "Eliminated"),
            (std::vector<Result>{{19, 16}, {16, 17}, {17, 18}, {0, 19}, {18, 20}}));
  ASSERT_EQ(match.EventsOf("RoundFinished").size(), 1u);
  EXPECT_EQ(match.EventsOf("RoundFinished")[0].Tick, decided);
  EXPECT_EQ(match.EventsOf("Eliminated").back().Tick, decided);
  EXPECT_TRUE(match.Globals().IsMapFinished);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "PlayerQualified1 spawned:20 finished:1 qualifCount:15 position:1");
  EXPECT_EQ(labels.back(), "Eliminated2 spawned:20 finished:20 qualifCount:15 position:20");

  ASSERT_TRUE(match.RunUntil([&] { return !match.EventsOf("MapChanged").empty(); }, 200));
  EXPECT_EQ(match.EventsOf("MapChanged")[0].Tick, decided + 60)
      << "1 s at 1092 raw per tick, counted from the end";
}

// After the change to the elimination map: the qualified are alive on their new start positions, the
// eliminated parked far away, the start sequence restarted, qualified bots' machines restarted, and
// eliminated bots left alone.
TEST(MapChange, TheNextMapResetsTheQualifiedAndParksTheEliminated) {
  Match match(ShortMatch(1));
  match.StartWithHumans(1);
  const auto characters = match.Characters();
  for (int n = 1; n <= 15; ++n)
    Cross(match, {n});
  const lattice::EntityHandle qualifiedBot = characters[4];
  const lattice::EntityHandle eliminatedBot = characters[17];
  lattice::HFSMAgent eliminatedMachine = match.Frame().Get<lattice::HFSMAgent>(eliminatedBot);
  const int32_t counted = match.Frame().Get<Bot>(eliminatedBot).Input.Push.frameCurrent;
  ASSERT_TRUE(match.RunUntil([&] { return !match.EventsOf("MapChanged").empty(); }, 200));
  const int32_t changed = match.EventsOf("MapChanged")[0].Tick;

  lattice::SimFrame frame = match.Frame();
  const Globals& globals = GlobalsOf(frame);
  EXPECT_EQ(globals.MapsFinished, 1);
  EXPECT_FALSE(globals.IsMapFinished);
  EXPECT_FALSE(globals.InputEnabled);
  EXPECT_EQ(globals.FinishedCount, 0);
  EXPECT_EQ(frame.Map(), lattice::AssetRef::FromPath(ELIMINATION));
  for (size_t n = 0; n < 20; ++n) {
    const Agent& agent = match.AgentOf(characters[n]);
    EXPECT_FALSE(agent.IsFinished()) << n;
    const bool qualified = n >= 1 && n <= 15;
    EXPECT_EQ(agent.IsAlive(), qualified) << n;
    EXPECT_EQ(agent.IsEliminated(), !qualified) << n;
    const FixedVec2 expected =
        qualified ? AtRaw((400 + int64_t(n)) * 65536, 32768) : MapChangeSystem::PARKING_POSITION;
    EXPECT_EQ(match.TransformOf(characters[n]).Position, expected) << n;
  }
  const lattice::HFSMAgent& machine = frame.Get<lattice::HFSMAgent>(qualifiedBot);
  EXPECT_EQ(machine.LastChangeTick, changed);
  EXPECT_EQ(lattice::HFSM::CurrentStateName(frame, machine), "START");
  const int32_t qualifiedCount = frame.Get<Bot>(qualifiedBot).Input.Push.frameCurrent;
  const Fixed direction = frame.Get<Bot>(qualifiedBot).XDirection;
  EXPECT_TRUE(direction == Fixed::FromInt(1) || direction == Fixed::FromInt(-1));
  match.Run(5);
  EXPECT_EQ(std::memcmp(&match.Frame().Get<lattice::HFSMAgent>(eliminatedBot), &eliminatedMachine,
                        sizeof(lattice::HFSMAgent)),
            0)
      << "an eliminated bot is neither reset nor updated";
  EXPECT_EQ(match.Frame().Get<Bot>(eliminatedBot).Input.Push.frameCurrent, counted);
  EXPECT_GT(match.Frame().Get<Bot>(qualifiedBot).Input.Push.frameCurrent, qualifiedCount);
}

// Elimination map 3 (P = 10, Q = 5): deaths take positions 10, 9, ...; two deaths on one tick are decided
// in entity order, the earlier getting the worse position; the fifth death makes FinishPlayers decide the
// rest, the one that died on this tick but was not yet visited included, survivors taking 5 down to 1.
TEST(Finish, AnEliminationMapEliminatesTheFirstToDieAndQualifiesTheSurvivors) {
  RuntimeConfig config = ShortMatch(1);
  config.Map = lattice::AssetRef::FromPath(ELIMINATION);
  Match match(config);
  match.StartWithHumans(1);
  EliminateFrom(match, 10, 2);
  for (int n : {0, 1, 2, 3})
    Kill(match, {n});
  Kill(match, {4, 5});
  EXPECT_EQ(Results(match, "Eliminated"), (std::vector<Result>{{0, 10}, {1, 9}, {2, 8}, {3, 7}, {4, 6}}));
  EXPECT_EQ(Results(match, "Qualified"), (std::vector<Result>{{5, 5}, {6, 4}, {7, 3}, {8, 2}, {9, 1}}));
  EXPECT_EQ(match.EventsOf("RoundFinished").size(), 1u);
}

// On the final map (Q = 1) the last one left, or the first across the line, is the winner: reported as
// eliminated with position 1. The last map is never marked finished.
TEST(Finish, TheFinalMapReportsItsWinnerEliminatedWithPositionOne) {
  for (MapType type : {MapType::Race, MapType::Elimination}) {
    RuntimeConfig config = ShortMatch(1);
    if (type == MapType::Elimination) config.Map = lattice::AssetRef::FromPath(ELIMINATION);
    Match match(config);
    match.StartWithHumans(1);
    EliminateFrom(match, 5, 3);
    std::vector<Result> expected;
    if (type == MapType::Race) {
      const auto characters = match.Characters();
      for (int n : {0, 1, 3, 4})
        match.TransformOf(characters[static_cast<size_t>(n)]).Position = At(10 * n, 1);
      Cross(match, {2});
      expected = {{2, 1}, {4, 2}, {3, 3}, {1, 4}, {0, 5}};
    } else {
      for (int n : {0, 1, 2, 3})
        Kill(match, {n});
      expected = {{0, 5}, {1, 4}, {2, 3}, {3, 2}, {4, 1}};
    }
    EXPECT_EQ(Results(match, "Eliminated"), expected) << int(type);
    EXPECT_TRUE(match.EventsOf("Qualified").empty());
    match.Run(100);
    EXPECT_TRUE(match.EventsOf("RoundFinished").empty());
    EXPECT_TRUE(match.EventsOf("MapChanged").empty());
    EXPECT_FALSE(match.Globals().IsMapFinished);
  }
}

TEST(Finish, WithFewerCharactersThanTheDropOutsEveryoneDecidedIsEliminated) {
  Match match(ShortMatch(3), 3);  // three humans, no place left for bots: Q = 3 - 5
  match.StartWithHumans(3);
  ASSERT_EQ(match.Characters().size(), 3u);
  match.TransformOf(match.Characters()[2]).Position = At(20, 1);
  Cross(match, {0});
  EXPECT_EQ(Results(match, "Eliminated"), (std::vector<Result>{{0, 1}, {2, 2}, {1, 3}}));
  EXPECT_TRUE(match.EventsOf("Qualified").empty());
}

TEST(Finish, AOneMapMatchIsDecidedButNeverMarkedFinished) {
  RuntimeConfig config = ShortMatch(1);
  config.MapsToPlay = 1;
  Match match(config);
  match.StartWithHumans(1);
  for (int n = 1; n <= 15; ++n)
    Cross(match, {n});
  EXPECT_EQ(match.EventsOf("Qualified").size(), 15u);
  EXPECT_EQ(match.EventsOf("Eliminated").size(), 5u);
  match.Run(150);
  EXPECT_FALSE(match.Globals().IsMapFinished);
  EXPECT_TRUE(match.EventsOf("RoundFinished").empty());
  EXPECT_TRUE(match.EventsOf("MapChanged").empty());
  EXPECT_TRUE(match.EventsOf("MatchFinished").empty());
}

TEST(MapChange, PastTheFourthMapTheMatchFinishedEventRepeatsEveryTick) {
  RuntimeConfig config = ShortMatch(1);
  config.MapsToPlay = 5;
  Match match(config);
  match.StartWithHumans(1);
  match.Globals().MapsFinished = 3;
  match.Globals().IsMapFinished = true;
  match.Run(70);
  const auto finished = match.EventsOf("MatchFinished");
  ASSERT_EQ(finished.size(), 10u) << "from the 61st tick on, when 61 x 1092 raw reach 1 s";
  for (size_t i = 1; i < finished.size(); ++i)
    EXPECT_EQ(finished[i].Tick, finished[i - 1].Tick + 1);
  EXPECT_EQ(match.Globals().MapsFinished, 3);
}

TEST(MapChange, WithoutAStartDelayTheNextMapStartsOnTheFirstTickAfterTheChange) {
  RuntimeConfig config = ShortMatch(0);
  config.CountDownTime = Fixed{};
  Match match(config);
  match.Run(3);
  EXPECT_TRUE(match.Globals().InputEnabled);
  EXPECT_FALSE(match.Globals().BotsCreated) << "a first map without delay never reaches the bot creation";
  match.Globals().IsMapFinished = true;
  match.Globals().MapFinishTimer = Fixed::FromInt(5);
  const size_t before = match.EventsOf("Counter").size();
  match.Step();
  ASSERT_EQ(match.EventsOf("MapChanged").size(), 1u);
  EXPECT_FALSE(match.Globals().InputEnabled);
  match.Step();
  EXPECT_TRUE(match.Globals().InputEnabled);
  const auto counters = match.EventsOf("Counter");
  ASSERT_EQ(counters.size(), before + 1);
  EXPECT_EQ(counters.back().Value, 0);
}

// The fixture's bots press nothing and the humans here stay idle, so nobody ever reaches a finish line or
// a hazard: only the map time-out can end a map. Maps beyond `mapsToPlay` are left unset.
RuntimeConfig TimedMatch(uint8_t mapsToPlay, int32_t timeoutSeconds = 2) {
  RuntimeConfig config = ShortMatch(1);
  config.MapsToPlay = mapsToPlay;
  config.MatchTimeout = timeoutSeconds;
  AssetRef* maps[] = {&config.Map2, &config.Map3, &config.Map4};
  for (int i = mapsToPlay - 1; i < 3; ++i)
    *maps[i] = AssetRef{};
  return config;
}

void SpreadOut(Match& match) {
  const auto characters = match.Characters();
  for (size_t n = 0; n < characters.size(); ++n)
    match.TransformOf(characters[n]).Position = At(40 - int64_t(n), 1);
}

// Armed from MatchTimeout when the countdown ends (and counted on that tick), off during the next
// map's countdown, armed again when it ends. At zero it decides everybody as a decided map does: the
// front-most Q qualify, the rest are eliminated, and the round ends with EventRoundFinished.
TEST(TimeoutFinish, TheCountdownsEndArmsTheTimeOutWhichEndsTheMapAsADecidedMap) {
  Match match(TimedMatch(4));
  match.StartWithHumans(1);
  const Fixed tick = Fixed::FromRaw(1092);
  EXPECT_EQ(match.Globals().MatchTimeoutCounter, Fixed::FromInt(2) - tick);
  SpreadOut(match);
  const int32_t armed = match.runner.VerifiedTick() - 1;
  ASSERT_TRUE(match.RunUntil([&] { return !match.EventsOf("RoundFinished").empty(); }, 200));
  const int32_t decided = match.EventsOf("RoundFinished")[0].Tick;
  EXPECT_EQ(decided - armed, 120) << "131072 raw of time-out, 1092 raw per tick: zero or less on the 121st";
  EXPECT_EQ(match.EventsOf("Qualified").size(), 15u);
  EXPECT_EQ(Results(match, "Qualified").front(), (Result{0, 1})) << "front-most first";
  EXPECT_EQ(Results(match, "Eliminated").back(), (Result{19, 20}));
  EXPECT_EQ(match.EventsOf("Eliminated").back().Tick, decided);
  EXPECT_TRUE(match.Globals().IsMapFinished);
  EXPECT_EQ(match.Globals().MatchTimeoutCounter, Fixed{});

  ASSERT_TRUE(match.RunUntil([&] { return !match.EventsOf("MapChanged").empty(); }, 100));
  EXPECT_EQ(match.Globals().MatchTimeoutCounter, Fixed{}) << "not armed during the countdown";
  ASSERT_TRUE(match.RunUntil([&] { return bool(match.Globals().InputEnabled); }, 100));
  EXPECT_EQ(match.Globals().MatchTimeoutCounter, Fixed::FromInt(2) - tick);
}

// A map decided before its time is up is not decided again; on the last map the time-out is disarmed,
// so it cannot mark the map finished and move the match on to an unset map.
TEST(TimeoutFinish, ADecidedMapDisarmsTheTimeOut) {
  Match match(TimedMatch(1));
  match.StartWithHumans(1);
  for (int n = 1; n <= 15; ++n)
    Cross(match, {n});
  EXPECT_EQ(match.Globals().MatchTimeoutCounter, Fixed{});
  match.Run(300);
  EXPECT_EQ(match.EventsOf("Qualified").size() + match.EventsOf("Eliminated").size(), 20u);
  EXPECT_FALSE(match.Globals().IsMapFinished);
}

// Matches of one and two maps where only the time-out decides: every map ends, the last map ends the
// match (no round end, no change to the unset next map, no stop), and its position 1 is the best
// character of the last map: the front-most on a race, the last survivor visited on an elimination map.
TEST(TimeoutFinish, ShortMatchesEndOnTheirLastMapWithOneBestPosition) {
  for (const uint8_t maps : {uint8_t{1}, uint8_t{2}}) {
    SCOPED_TRACE(int{maps});
    Match match(TimedMatch(maps));
    match.StartWithHumans(1);
    SpreadOut(match);
    const auto lastMap = [&] { return match.EventsOf("MapChanged").size() == size_t{maps} - 1u; };
    ASSERT_TRUE(match.RunUntil(lastMap, 400));
    ASSERT_TRUE(match.RunUntil([&] { return bool(match.Globals().InputEnabled); }, 200));
    const size_t before = match.EventsOf("Qualified").size() + match.EventsOf("Eliminated").size();
    match.Run(200);  // the time-out, then long past RoundEndDelay
    EXPECT_EQ(match.EventsOf("RoundFinished").size(), size_t{maps} - 1u);
    EXPECT_EQ(match.EventsOf("MapChanged").size(), size_t{maps} - 1u);
    EXPECT_FALSE(match.Globals().IsMapFinished);

    const int32_t lastMapStart = maps == 1 ? 0 : match.EventsOf("MapChanged").back().Tick;
    size_t decidedOnLast = 0;
    std::vector<int32_t> firsts;
    for (const char* kind : {"Qualified", "Eliminated"}) {
      for (const Recorded& event : match.EventsOf(kind)) {
        if (event.Tick < lastMapStart) continue;
        ++decidedOnLast;
        if (event.Value == 1) firsts.push_back(match.AgentOf(event.Entity).SpawnNumber);
      }
    }
    EXPECT_EQ(decidedOnLast, maps == 1 ? 20u : 15u);
    EXPECT_EQ(before, maps == 1 ? 0u : 20u);
    ASSERT_EQ(firsts.size(), 1u) << "one best position on the last map";
    EXPECT_EQ(firsts[0], maps == 1 ? 0 : 14);
  }
}

}  // namespace
}  // namespace game::testing
