/*
 * Drives the main menu against a live profile: each test changes PlayerModel, refreshes or shows
 * the view, and reads its widgets. The hooks don't open real screens but add a word to a list,
 * which is how the first-time routing is observed. Time passes only when a test advances the
 * clock, so tweens and per-frame updates stand still until then.
 */
#include "client/menus/main_menu_view.h"

#include "client/menus/top_bar.h"

#include <gtest/gtest.h>

#include "framework/data/proto_data_loader.h"
#include "progression_fixture.h"

namespace client {
namespace {

// The shipped trophy road: 10, 25, 45, 70, ...
class MainMenuViewTest : public ScreenTest {
 protected:
  // The profile is past the tutorial, the naming and the first match, so the menu has no reason to
  // send the player elsewhere. Game data is loaded before the view that reads the road is created.
  void SetUp() override {
    ScreenTest::SetUp();
    Foundry::Proto::ProtoDataLoader::Instance().LoadLocalData();
    MainMenuHooks hooks;
    hooks.ShowSearching = [this] { calls.push_back("searching"); };
    hooks.ShowNameScreen = [this] { calls.push_back("name"); };
    PlayerModel& profile = PlayerModel::Instance();
    profile.TutorialDone = profile.FirstMatchPlayed = true;
    profile.PlayerName = "Ann";
    view = &MainMenuView::Create(canvas, tweens, hooks, true);
  }
  // The screen is reached through static calls, so it is taken down explicitly while the canvas
  // and tweens it was given still exist.
  void TearDown() override {
    MainMenuView::DestroyScreen();
    ScreenTest::TearDown();
  }
  MainMenuView* view = nullptr;
  std::vector<std::string> calls;
};

// The bar measures from the last collected milestone to the next one: with 10 collected, 20
// trophies give (20 - 10) / (25 - 10) = 10/15. A waiting reward fills it whatever the count, even
// at 3 trophies, and a negative count shows as empty while the text keeps the minus sign.
TEST_F(MainMenuViewTest, TheTrophyBarShowsTheWayToTheNextMilestoneOrAWaitingReward) {
  struct Case {
    int32_t trophies;
    std::vector<int32_t> collectable, collected;
    float fill;
    bool marker, pointer;
  } const cases[] = {
      {5, {}, {}, 0.5f, false, true},           {20, {10}, {10}, 10.0f / 15, false, false},
      {15, {10}, {10}, 5.0f / 15, false, true}, {3, {10}, {}, 1.0f, true, false},  // a reward waits: full
      {200, {10, 10}, {}, 1.0f, true, false},   {-7, {}, {}, 0.0f, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trophies);
    PlayerModel& profile = PlayerModel::Instance();
    profile.Trophies = c.trophies;
    profile.CollectableTrophyRoadMilestones = c.collectable;
    profile.CollectedTrophyRoadMilestones = c.collected;
    view->RefreshUI();
    EXPECT_FLOAT_EQ(view->trophySlider->FillAmount(), c.fill);
    EXPECT_EQ(view->trophiesText->Text(), std::to_string(c.trophies));
    EXPECT_EQ(view->collectable->ActiveSelf(), c.marker);
    EXPECT_EQ(view->collectableText->ActiveSelf(), c.marker);
    EXPECT_EQ(view->tutorialPointer->ActiveSelf(), c.pointer);
  }
}

TEST_F(MainMenuViewTest, PulsesAreKilledBeforeARefreshStartsThemAgain) {
  PlayerModel::Instance().CollectableTrophyRoadMilestones = {10};
  for (int i = 0; i < 5; ++i)
    view->RefreshUI();
  // Around 45 frames of 1/60 s, which may be one more through rounding; the check below therefore
  // has a tolerance.
  RunSeconds(0.75);
  EXPECT_NEAR(view->collectable->LocalScale().X, 1.5f, 0.02f);  // one pulse, not five stacked
  PlayerModel::Instance().CollectableTrophyRoadMilestones.clear();
  // With nothing left to collect, the refresh must also bring the scale back to 1 and not just
  // stop the pulse where it was.
  view->RefreshUI();
  RunSeconds(0.3);
  EXPECT_FLOAT_EQ(view->collectable->LocalScale().X, 1.0f);
}

// The marker compares two lists: BlueBlob is unlocked but not seen, so it lights until the name is
// in both.
TEST_F(MainMenuViewTest, UnseenCharactersLightTheMarker) {
  PlayerModel& profile = PlayerModel::Instance();
  profile.UnlockedCharacters = {"RedBlob", "BlueBlob"};
  profile.SeenUnlockedCharacters = {"RedBlob"};
  view->RefreshUI();
  EXPECT_TRUE(view->unseenCharacterNotif->ActiveSelf());
  profile.SeenUnlockedCharacters.push_back("BlueBlob");
  view->RefreshUI();
  EXPECT_FALSE(view->unseenCharacterNotif->ActiveSelf());
}

// The steps are tried in order: tutorial, name, first match. A missing tutorial wins over a
// missing name, and an empty name counts as none.
TEST_F(MainMenuViewTest, ShowingRoutesAPlayerThroughTheFirstTimeFlow) {
  struct Case {
    bool tutorialDone;
    std::optional<std::string> name;
    bool firstMatchPlayed;
    std::vector<std::string> calls;
    bool stays;
  } const cases[] = {
      {false, std::nullopt, false, {"searching"}, false},
      {true, std::nullopt, false, {"name"}, false},
      {true, "", true, {"name"}, false},
      {true, "Ann", false, {"searching"}, false},
      {true, "Ann", true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tutorialDone << c.name.value_or("-") << c.firstMatchPlayed);
    PlayerModel& profile = PlayerModel::Instance();
    profile.TutorialDone = c.tutorialDone;
    profile.PlayerName = c.name;
    profile.FirstMatchPlayed = c.firstMatchPlayed;
    calls.clear();
    // Hiding first makes the next call a real showing, which is when the routing is decided.
    MainMenuView::HideScreen();
    MainMenuView::ShowScreen();
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(MainMenuView::IsScreenVisible(), c.stays);
  }
}

TEST_F(MainMenuViewTest, DeveloperButtonsOnlyInDevelopmentBuilds) {
  EXPECT_TRUE(view->cheatButton->ActiveSelf());
  // SetUp created its view with true as the last argument; this one passes false, which turns both
  // buttons off.
  MainMenuView& release = MainMenuView::Create(canvas, tweens, MainMenuHooks{}, false);
  EXPECT_FALSE(release.cheatButton->ActiveSelf());
  EXPECT_FALSE(release.customButton->ActiveSelf());
}

TEST_F(MainMenuViewTest, TheTopBarFollowsTheTrophiesEveryFrame) {
  TopBar& bar = canvas.Emplace<TopBar>();
  PlayerModel::Instance().Trophies = -12;
  clock.Advance(1.0 / 60);
  // No RefreshUI here: the canvas update alone has to carry the new count into the bar.
  canvas.Update(clock);
  EXPECT_EQ(bar.trophiesText->Text(), "-12");
  EXPECT_EQ(bar.coinsText->Text(), "");
}

}  // namespace
}  // namespace client
