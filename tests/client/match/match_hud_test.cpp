/*
 * Drives the pieces of the in-match HUD by direct calls, with no simulation or relay behind them.
 * Level settings, player events and clock times go in; the tests read back the texts, group flags
 * and markers that result. Setup comes before the events, because its map type decides which of
 * them moves the counter, and hideAllUI affects what shows but not the count. PlayerProgress finds
 * the local player through a shared static, and its first Update only creates the markers, so
 * positions are checked after a second.
 */
#include "client/match/match_hud.h"

#include <gtest/gtest.h>

namespace client {
namespace {

using Groups = UIGame::Groups;

TEST(UIGame, GroupTable) {
  // Groups is filled by position: the first two flags are the hint and the status, the last two
  // the controls. Reordering its fields would change what the rows below mean.
  const Groups all{true, true, true, true}, none{}, statusOnly{false, true, false, false},
      controlsOnly{false, false, true, true};
  struct Case {
    const char* operation;
    void (UIGame::*apply)();
    bool hideAllUI;
    Groups from, to;
  } cases[] = {
      {"ShowUI", &UIGame::ShowUI, false, none, all},
      {"ShowUI skipped", &UIGame::ShowUI, true, none, none},
      {"HideUI", &UIGame::HideUI, false, all, none},
      {"HideUI not skipped", &UIGame::HideUI, true, all, none},
      {"HideUIExceptQualified", &UIGame::HideUIExceptQualified, false, all, statusOnly},
      {"HideUIExceptQualified skipped", &UIGame::HideUIExceptQualified, true, all, all},
      {"HideHintAndStatusUI", &UIGame::HideHintAndStatusUI, false, all, controlsOnly},
      {"HideHintAndStatusUI not skipped", &UIGame::HideHintAndStatusUI, true, all, controlsOnly},
      {"HideHintAndStatusUI leaves the controls", &UIGame::HideHintAndStatusUI, false, none, none},
  };
  for (const Case& c : cases) {
    UIGame game;
    game.ShowUI();
    if (!(c.from == all)) game.HideUI();
    // Set only after the start state is built: ShowUI does nothing while the flag is on, so rows
    // starting from all would begin empty.
    game.hideAllUI = c.hideAllUI;
    (game.*c.apply)();
    EXPECT_EQ(game.Shown(), c.to) << c.operation;
  }
}

TEST(UIGame, PlayersInMatchCountPerRound) {
  game::RuntimeConfig config;
  config.PlayersOutRound1 = 5;
  config.PlayersOutRound2 = 4;
  config.PlayersOutRound3 = 3;
  // Losses come off the count in turn: 20 - 5 = 15, 15 - 4 = 11, 11 - 3 = 8. After a third
  // finished map nothing more comes off, so 8 stays.
  const std::pair<int, int> cases[] = {{0, 15}, {1, 11}, {2, 8}, {3, 8}};
  for (auto [mapsFinished, count] : cases)
    EXPECT_EQ(UIGame::GetPlayersInMatchCount(mapsFinished, config), count) << mapsFinished;
}

TEST(UIGame, SetupAndCounterCountQualifiedOnRacesAndEliminatedOnEliminationMaps) {
  struct Case {
    game::MapType type;
    const char *hint, *qualified;
    // The two event counts differ so that counting the wrong kind shows: a race must end on 2/15,
    // an elimination map on 3/15.
    int qualifiedEvents, eliminatedEvents;
    const char* status;
  } cases[] = {
      {game::MapType::Race, "Race to Finish!", "Qualified!", 2, 3, "2/15"},
      {game::MapType::Elimination, "Survive!", "Eliminated!", 2, 3, "3/15"},
  };
  for (const Case& c : cases) {
    UIGame game;
    game::LevelConfig level;
    level.MapType = c.type;
    game.Setup(level, 15, true);
    EXPECT_EQ(game.statusText, "0/15");
    EXPECT_EQ(game.hintText, c.hint);
    EXPECT_EQ(game.qualifiedHintText, c.qualified);
    for (int i = 0; i < c.qualifiedEvents; ++i)
      game.OnPlayerQualified();
    for (int i = 0; i < c.eliminatedEvents; ++i)
      game.OnPlayerEliminated();
    EXPECT_EQ(game.statusText, c.status);
  }
}

TEST(UIGame, HideAllUIStillCountsButShowsNothing) {
  UIGame game;
  game.hideAllUI = true;
  game::LevelConfig level;
  level.MapType = game::MapType::Race;
  game.Setup(level, 15, true);
  game.ShowUI();
  game.OnPlayerQualified();
  EXPECT_EQ(game.statusText, "1/15");
  EXPECT_EQ(game.Shown(), Groups{});
}

TEST(UIGame, TheHintAndStatusWaitForTheTutorial) {
  UIGame game;
  game::LevelConfig level;
  // With false as the last argument Setup leaves the hint and status off, although hideAllUI is
  // not set.
  game.Setup(level, 15, false);
  EXPECT_FALSE(game.Shown().Hint || game.Shown().Status);
}

TEST(UIGame, FrameSnapshotLivesTwentySeconds) {
  UIGame game;
  game.KeepSnapshot({1, 2, 3}, 600, 100.2);
  struct Case {
    double now;
    bool readable;
  } cases[] = {{100.2, true},  {119.6, true}, {120.1, true}, {120.5, true} /* halves to even: 120 */,
               {120.6, false}, {121, false}};
  // The time is rounded to whole seconds first: 120.5 becomes 120, twenty after 100, and is
  // readable, while 120.6 becomes 121 and is not.
  for (const Case& c : cases) {
    EXPECT_EQ(game.FrameSnapshot(c.now).has_value(), c.readable) << c.now;
    EXPECT_EQ(game.FrameSnapshotNumber(c.now), c.readable ? 600 : 0) << c.now;
  }
  game.ForgetSnapshot();
  EXPECT_FALSE(game.FrameSnapshot(100.2).has_value());
}

game::LevelConfig Race(float start, float finish) {
  game::LevelConfig level;
  level.MapType = game::MapType::Race;
  // Fixed holds 65536 raw units to one, so a finish of 100 is stored as 6553600. The track runs
  // from this spawn's X to the finish line's X.
  level.InitialSpawns.push_back({{lattice::Fixed::FromRaw(static_cast<int64_t>(start * 65536)), {}}});
  level.FinishLinePosition.X = lattice::Fixed::FromRaw(static_cast<int64_t>(finish * 65536));
  return level;
}

struct ProgressFixture : ::testing::Test {
  // LocalPlayerEntity is static and outlives the test, so the destructor clears it again. Member
  // initialisers run before this body, so local already has its value.
  ProgressFixture() { PlayerProgress::LocalPlayerEntity = local; }
  ~ProgressFixture() override { PlayerProgress::LocalPlayerEntity = {}; }
  const lattice::EntityHandle local{2, 1};
  PlayerProgress bar;
};

TEST_F(ProgressFixture, PlacementRankingWithTiesAndTheLocalMarkerOnTop) {
  const game::LevelConfig level = Race(0, 100);
  std::vector<PlayerProgress::Agent> agents{{{1, 1}, 25, false, "a"},
                                            {local, -3, false, "me"},
                                            {{3, 1}, 104, false, "c"},
                                            {{4, 1}, 25, false, "d"}};
  bar.Update(level, agents);  // first pass: markers at 0
  ASSERT_TRUE(bar.Initialized());
  bar.Update(level, agents);
  const auto& markers = bar.Indicators();
  ASSERT_EQ(markers.size(), 4u);
  // Progress is the distance covered over the track length, clamped to 0..1: 25 / 100 = 0.25, -3
  // gives 0 and 104 gives 1.
  EXPECT_FLOAT_EQ(markers[0].Progress, 0.25f);
  EXPECT_FLOAT_EQ(markers[1].Progress, 0);
  EXPECT_FLOAT_EQ(markers[2].Progress, 1);
  EXPECT_EQ(markers[2].playerRank, "#1");
  EXPECT_EQ(markers[0].playerRank, "#2") << "equal progress keeps creation order";
  EXPECT_EQ(markers[3].playerRank, "#3");
  EXPECT_EQ(markers[1].playerRank, "#4");
  EXPECT_EQ(markers[1].Color, PlayerProgress::LOCAL_COLOR);
  EXPECT_EQ(markers[0].Color, PlayerProgress::OTHER_COLOR);
  EXPECT_EQ(bar.DrawOrder().back()->Entity, local);
  // A late agent gets its marker on the next pass.
  agents.push_back({{5, 1}, 50, false, "late"});
  bar.Update(level, agents);
  EXPECT_EQ(bar.Indicators().size(), 5u);
  // One pass is enough once the bar is initialised: the new agent is placed at 0.5 at once,
  // between 1 and 0.25. Left at 0 it would not rank second.
  EXPECT_EQ(bar.Indicators()[4].playerRank, "#2");
}

TEST_F(ProgressFixture, EliminationMapsNeverShowTheBar) {
  game::LevelConfig level = Race(0, 100);
  level.MapType = game::MapType::Elimination;
  bar.Update(level, {{local, 10, false, "me"}});
  EXPECT_FALSE(bar.BarShown());
  EXPECT_TRUE(bar.Indicators().empty());
}

TEST_F(ProgressFixture, NothingUntilTheLocalPlayerIsKnownAndAFinishAtTheStartIsGuarded) {
  PlayerProgress::LocalPlayerEntity = {};
  bar.Update(Race(0, 100), {{local, 10, false, "me"}});
  EXPECT_FALSE(bar.Initialized());
  PlayerProgress::LocalPlayerEntity = local;
  // Start and finish both at 5 make the track length 0, which can't serve as a divisor; the agent
  // at 10 gets full progress instead.
  const game::LevelConfig degenerate = Race(5, 5);
  bar.Update(degenerate, {{local, 10, false, "me"}});
  bar.Update(degenerate, {{local, 10, false, "me"}});
  EXPECT_FLOAT_EQ(bar.Indicators().at(0).Progress, 1);
  bar.OnMapChanged();
  EXPECT_FALSE(bar.Initialized());
  EXPECT_TRUE(bar.Indicators().empty());
}

TEST(FinishPosition, RankAndColour) {
  FinishPosition line;
  line.Setup(3, "Ann", true);
  EXPECT_EQ(line.positionText, "#3");
  EXPECT_EQ(line.color, PlayerProgress::LOCAL_COLOR);
  line.Setup(4, "Bob", false);
  EXPECT_EQ(line.color, PlayerProgress::OTHER_COLOR);
}

TEST(CoreStartView, PanelsAndTheFightTextGoingAfterPointEightSeconds) {
  CoreStartView view;
  view.SetWaitingForPlayersVisible();
  EXPECT_TRUE(view.restContainer && view.waitingForPlayersContainer && !view.timeLeftContainer);
  view.SetTimeLeft(3);
  EXPECT_TRUE(view.timeLeftContainer && !view.waitingForPlayersContainer);
  EXPECT_EQ(view.timeLeftText, "3");
  view.SetFightTextVisible();
  EXPECT_TRUE(view.fightTextContainer && !view.restContainer);
  // Update adds up the frame times: 0.7 s is short of the 0.8 s limit, and 0.7 + 0.11 = 0.81 s is
  // past it.
  view.Update(0.7f);
  EXPECT_TRUE(view.panelActive);
  view.Update(0.11f);
  EXPECT_FALSE(view.panelActive);
}

TEST(TutorialAnimStarter, StateNames) {
  EXPECT_EQ(TutorialAnimState(TutoAnim::TutorialAnim_BigJump), "TutorialAnim_BigJump");
  EXPECT_EQ(TutorialAnimState(TutoAnim::TutorialAnim_SmallJump), "TutorialAnim_SmallJump");
  EXPECT_EQ(TutorialAnimState(TutoAnim::None), "");
}

}  // namespace
}  // namespace client
