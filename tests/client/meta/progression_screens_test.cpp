/*
 * Plays through the main menu and the screens it opens, using clicks by widget path and frames as
 * a player would cause them. The tests check which screen is on top, then look into the views for
 * labels and markers. A click only starts an opening or closing, so frames are run before the
 * result is read.
 */
#include "client/menus/progression_screens.h"

#include <gtest/gtest.h>

#include "client/menus/character_selection_view.h"
#include "client/menus/trophy_road_view.h"
#include "client/menus/unlock_view.h"
#include "framework/data/proto_data_loader.h"
#include "menu_flow_fixture.h"

namespace client {
namespace {

// The main menu with the screens it opens, as the game makes them, on the shipped game data.
class ProgressionScreensTest : public MenuFlowTest {
 protected:
  // AddProgressionScreens takes the hooks before the menu does: MainMenuView::Create needs them
  // filled in for its buttons to lead anywhere. RedBlob is marked as seen so that the
  // new-character marker starts dark.
  void SetUp() override {
    MenuFlowTest::SetUp();
    Foundry::Proto::ProtoDataLoader::Instance().LoadLocalData();
    PlayerModel& profile = PlayerModel::Instance();
    profile.TutorialDone = profile.FirstMatchPlayed = true;
    profile.PlayerName = "Ann";
    profile.SeenUnlockedCharacters = {"RedBlob"};
    MainMenuHooks hooks;
    AddProgressionScreens(
        canvas, tweens, [] { return nullptr; }, hooks);
    MainMenuView::Create(canvas, tweens, hooks, false);
    Frames(0.1);
  }
  // The screens go before the base class kills the tweens and releases the audio player behind the
  // click sound.
  void TearDown() override {
    MainMenuView::DestroyScreen();
    UnlockView::DestroyScreen();
    CharacterSelectionView::DestroyScreen();
    TrophyRoadView::DestroyScreen();
    MenuFlowTest::TearDown();
  }
  // The last visible screen is the topmost. The list must not be empty, as back() has no answer
  // then.
  std::string TopScreen() { return automation.VisibleScreens().back(); }
};

TEST_F(ProgressionScreensTest, TheMainMenusButtonsOpenTheScreensOnTopAndClosingComesBack) {
  struct Visit {
    std::string button, screen, back;
  } const visits[] = {{"MainMenuView/TrophyRoad", "TrophyRoadView", "TrophyRoadView/Close"},
                      {"MainMenuView/CharacterSelection", "CharacterSelectionView",
                       "CharacterSelectionView/BackButtonPress"}};
  // Both visits run on the same menu, so the second also shows that closing the first screen left
  // it usable.
  for (const Visit& v : visits) {
    SCOPED_TRACE(v.screen);
    ASSERT_TRUE(Click(v.button));
    Frames(0.5);
    EXPECT_EQ(TopScreen(), v.screen);
    ASSERT_TRUE(Click(v.back));
    Frames(0.6);
    EXPECT_EQ(TopScreen(), "MainMenuView");
  }
}

TEST_F(ProgressionScreensTest, ACollectedCharacterPopsUpAndLightsTheMenusNewMarker) {
  PlayerModel::Instance().Trophies = 12;
  // 12 trophies reach the milestone at 10. The menu is already showing, so the change to the
  // profile needs the RefreshUI below to become visible.
  PlayerModel::Instance().SetCollectableMileStones();
  MainMenuView::Instance()->RefreshUI();
  EXPECT_TRUE(MainMenuView::Instance()->collectable->ActiveSelf());
  ASSERT_TRUE(Click("MainMenuView/TrophyRoad"));
  Frames(0.5);
  // The "10" in the path is the milestone of the card.
  ASSERT_TRUE(Click("TrophyRoadView/scrollRect/Viewport/Content/10/Card/collectableGroup/collectButton"));
  Frames(1.0);
  EXPECT_EQ(TopScreen(), "UnlockView");
  EXPECT_EQ(UnlockView::Instance()->titleLabel->Text(), "New character unlocked!");
  EXPECT_EQ(UnlockView::Instance()->skinPrizeLabel->Text(), "Blue Blob");
  ASSERT_TRUE(Click("UnlockView/Card/Close"));
  Frames(0.6);
  ASSERT_TRUE(Click("TrophyRoadView/Close"));
  Frames(0.6);
  EXPECT_EQ(TopScreen(), "MainMenuView");
  // Nothing calls RefreshUI after the collecting: the menu has to pick up both changes itself when
  // the player returns.
  EXPECT_FALSE(MainMenuView::Instance()->collectable->ActiveSelf());
  EXPECT_TRUE(MainMenuView::Instance()->unseenCharacterNotif->ActiveSelf());
  // The character screen shows it as new once; the menu's marker goes out.
  ASSERT_TRUE(Click("MainMenuView/CharacterSelection"));
  Frames(0.5);
  EXPECT_TRUE(CharacterSelectionView::Instance()->characterSelectionItems[1]->newNotification->ActiveSelf());
  EXPECT_FALSE(MainMenuView::Instance()->unseenCharacterNotif->ActiveSelf());
}

}  // namespace
}  // namespace client
