/*
 * Plays the results screen on simulated time and records what it asks of the rest of the client.
 * StartShow reveals the rank, the trophies and the proceed button in turn, saving the award on the
 * way. Finished then leaves for the main menu and, after a gain, flies trophies to the bar. With
 * the tutorial not yet done, StartShow goes straight to the menu instead.
 */
#include "client/menus/core_results_view.h"

#include <gtest/gtest.h>

#include "progression_fixture.h"

namespace client {
namespace {

class CoreResultsViewTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Foundry::Proto::MatchRewardData row;
    row.MaxTrophyCount = 1000;
    row.TrophyGainByPosition = {10, 6, 3, 0, -2};
    data.MatchRewardDatas = {row};
    data.TrophyRoadDatas = {Step(10, "BlueBlob"), Step(30, "GreenBlob")};
    ResultsHooks hooks;
    // Hands out the fixture's own data, which has to outlive the view.
    hooks.GameData = [this] { return &data; };
    // The main menu routes on the profile as it shows: the tutorial's end must be recorded first.
    hooks.ShowMainMenu = [this] {
      calls.push_back(PlayerModel::Instance().TutorialDone ? "main menu" : "main menu, tutorial not done");
    };
    hooks.RefreshMainMenu = [this] { calls.push_back("refresh"); };
    hooks.ShutdownSimulations = [this] { calls.push_back("shutdown"); };
    // Keeps each update in order, so a test can check the bar's first and last values and how many
    // came between.
    hooks.SetTrophyBar = [this](float fill, int32_t trophies) { bar.emplace_back(fill, trophies); };
    hooks.TrophyBarPosition = [] { return lattice::app::Vec2{960, 60}; };
    canvas.Emplace<FloaterManager>(tweens);
    view = &CoreResultsView::Create(canvas, tweens, hooks);
    PlayerModel::Instance().TutorialDone = true;
  }
  void TearDown() override {
    CoreResultsView::DestroyScreen();
    ScreenTest::TearDown();
  }
  CoreResultsView* view = nullptr;
  std::vector<std::string> calls;
  std::vector<std::pair<float, int32_t>> bar;
};

TEST_F(CoreResultsViewTest, ThePositionsTrophiesAreShownAndSavedDuringTheSequence) {
  struct Case {
    int position;
    std::string shown;
    int32_t trophies;
  } const cases[] = {{1, "10", 14}, {3, "3", 7}, {5, "-2", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    // Set back to 4 for each case, so the gains of 10, 3 and -2 give 14, 7 and 2.
    PlayerModel::Instance().Trophies = 4;
    view->StartShow(7, c.position);
    EXPECT_FALSE(view->rankGroup->ActiveSelf());
    RunSeconds(0.3);
    EXPECT_EQ(view->rankText->Text(), "Your Rank: " + std::to_string(c.position));
    EXPECT_FALSE(view->trophiesGroup->ActiveSelf());
    RunSeconds(0.4);
    EXPECT_EQ(view->trophiesText->Text(), c.shown);
    // Already saved while the proceed button is still hidden, so the award does not depend on the
    // player pressing it.
    EXPECT_NE(Saved().find("\"Trophies\":" + std::to_string(c.trophies) + ","), std::string::npos) << Saved();
    EXPECT_FALSE(view->proceedButton->ActiveSelf());
    RunSeconds(0.5);
    EXPECT_TRUE(view->proceedButton->ActiveSelf());
  }
}

TEST_F(CoreResultsViewTest, ProceedActsOnceAndFliesTheTrophiesOnUnscaledTime) {
  PlayerModel::Instance().Trophies = 4;
  view->StartShow(7, 2);  // +6
  RunSeconds(1.5);
  clock.SetTimeScale(0);  // the game paused: the floaters fly anyway
  view->Finished();
  view->Finished();  // a second click during the fade
  // The refresh is not in the list yet: after a gain it comes once the trophies have flown.
  EXPECT_EQ(calls, (std::vector<std::string>{"main menu", "shutdown"}));
  ASSERT_FALSE(bar.empty());
  EXPECT_EQ(bar.front(), std::make_pair(0.4f, 4));
  RunSeconds(3);
  EXPECT_EQ(calls, (std::vector<std::string>{"main menu", "shutdown", "refresh"}));
  // Seven updates for a gain of six. The first shows 4 trophies against the milestone at 10, a
  // fill of 0.4, and the last shows 10.
  ASSERT_EQ(bar.size(), 7u);
  EXPECT_EQ(bar.back(), std::make_pair(1.0f, 10));  // reached the milestone: full
  EXPECT_EQ(FloaterManager::Instance()->ChildCount(), 0u);
}

TEST_F(CoreResultsViewTest, ALossFliesNothingAndTheTutorialsEndAwardsNothing) {
  PlayerModel::Instance().Trophies = 4;
  view->StartShow(7, 5);
  RunSeconds(1.5);
  view->Finished();
  // With nothing to fly, the refresh does not wait and comes before the main menu.
  EXPECT_EQ(calls, (std::vector<std::string>{"refresh", "main menu", "shutdown"}));
  EXPECT_TRUE(bar.empty());

  calls.clear();
  PlayerModel::Instance().TutorialDone = false;
  view->StartShow(7, 1);
  // The plain "main menu" entry proves the tutorial was marked done before the hook ran, and it
  // comes without any time passing or a call to Finished.
  EXPECT_EQ(calls, (std::vector<std::string>{"main menu"}));
  RunSeconds(1.5);
  const PlayerModel reloaded = Reloaded();
  EXPECT_TRUE(reloaded.TutorialDone);
  // Still the 2 left by the earlier loss (4 - 2), although first place would have added 10 after a
  // real match.
  EXPECT_EQ(reloaded.Trophies, 2);
}

}  // namespace
}  // namespace client
