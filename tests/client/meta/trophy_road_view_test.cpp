/*
 * Checks that the trophy road lists its milestones, scrolls to the right one, collects a reward on
 * a click and passes it to the unlock pop-up. The fixture creates both screens on one canvas and
 * joins them through hooks, so a click on the road can open the pop-up. Tests write trophies and
 * milestone lists into the shared PlayerModel and then call Open, since the road takes its state
 * from there. They read the result from the nodes, the sounds and the saved text.
 */
#include "client/menus/trophy_road_view.h"

#include <gtest/gtest.h>

#include "client/menus/map_preview_image.h"
#include "client/menus/unlock_view.h"
#include "client/meta/map_helper.h"
#include "menu_flow_fixture.h"

namespace client {
namespace {

// The trophy road and its pop-up as the game wires them, over a road of six milestones and one map.
class TrophyRoadViewTest : public MenuFlowTest {
 protected:
  void SetUp() override {
    // The base fixture runs first, because the screens below are created on its canvas and tweens.
    MenuFlowTest::SetUp();
    // The entries are out of order, 30 before 10 and 20, while the offsets checked below need 10
    // to come first, so the view has to sort them. Index 1 is milestone 10, which the pop-up test
    // picks by that index.
    data.TrophyRoadDatas = {Step(30, "GreenBlob", "RaceVolcano"),
                            Step(10, "BlueBlob"),
                            Step(20, "", "RaceSkyway"),
                            Step(40, "YellowBlob"),
                            Step(50, "PurpleBlob"),
                            Step(60, "OrangeBlob")};
    // A map's name is found in two hops: the map asset of the scene points at this level config,
    // and its DisplayName is the text shown. That is why RaceSkyway appears as "Skyway" in the
    // checks.
    auto level = std::make_unique<game::LevelConfig>();
    level->MapType = game::MapType::Race;
    level->DisplayName = "Skyway";
    ASSERT_EQ(assets.Add("maps/RaceSkyway/level", std::move(level)), "");
    auto map = std::make_unique<lattice::MapAsset>();
    map->SceneName = "RaceSkyway";
    map->UserAsset = lattice::AssetRef::FromPath("maps/RaceSkyway/level");
    ASSERT_EQ(assets.Add("maps/RaceSkyway", std::move(map)), "");

    TrophyRoadHooks hooks;
    hooks.GameData = [this] { return &data; };
    hooks.Assets = [this] { return &assets; };
    hooks.RefreshMainMenu = [this] { ++menuRefreshes; };
    hooks.ShowUnlock = [](const Foundry::Proto::TrophyRoadData& entry) {
      UnlockView::Instance()->Setup(entry);
      UnlockView::ShowScreen();
    };
    view = &TrophyRoadView::Create(canvas, tweens, hooks);
    unlock = &UnlockView::Create(canvas, tweens, [this] { return &assets; });
  }
  void TearDown() override {
    // The hooks hold this fixture's pointer and the screens use the base's canvas, so both screens
    // are destroyed before the base is torn down.
    UnlockView::DestroyScreen();
    TrophyRoadView::DestroyScreen();
    MenuFlowTest::TearDown();
  }
  // Shows the road, asks for the scroll directly and lets half a second of frames pass before the
  // caller checks anything. The profile must be filled in beforehand.
  void Open() {
    TrophyRoadView::ShowScreen();
    Frame();
    view->ScrollToTarget(painter);
    Frames(0.5);
  }
  // Track items are named after their milestone, so the number is enough to build the path. The
  // cast gives null if the node is of another type.
  TrophyRoadTrackItem* Item(int32_t milestone) {
    return dynamic_cast<TrophyRoadTrackItem*>(
        automation.Find("TrophyRoadView/scrollRect/Viewport/Content/" + std::to_string(milestone)));
  }

  lattice::AssetDatabase assets;
  TrophyRoadView* view = nullptr;
  UnlockView* unlock = nullptr;
  int menuRefreshes = 0;
};

// Milestone 30 is the third item, so its right edge is 140 + 3 * 400 = 1340 and the offset 1340 -
// 800 = 540. Milestone 10 would need 540 - 800 = -260, which is held at 0. With 35 trophies, 20
// still wins over the goal because it waits to be collected.
TEST_F(TrophyRoadViewTest, OpeningScrollsToTheFirstReachedUncollectedElseTheGoal) {
  // Items are 400 wide after a 140 pad; the target's right edge is brought to 800 from the left.
  struct Case {
    int32_t trophies;
    std::vector<int32_t> collected, collectable;
    int32_t target;
    float offset;
  } const cases[] = {
      {25, {10}, {20}, 20, 140}, {25, {10, 20}, {}, 30, 540}, {45, {10, 20, 30}, {40}, 40, 940},
      {5, {}, {}, 10, 0},        {35, {10}, {20}, 20, 140},   {-3, {}, {}, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trophies);
    PlayerModel& profile = PlayerModel::Instance();
    profile.Trophies = c.trophies;
    profile.CollectedTrophyRoadMilestones = c.collected;
    profile.CollectableTrophyRoadMilestones = c.collectable;
    // Without this reset, the offset left by the previous case could hide a scroll that never
    // happened.
    view->scrollRect->SetScrollOffset({0, 0});
    Open();
    ASSERT_NE(view->scrollTarget, nullptr);
    EXPECT_EQ(view->scrollTarget->milestone, c.target);
    EXPECT_FLOAT_EQ(view->scrollRect->ScrollOffset().X, c.offset);
    // The counts stay the same from case to case, so opening again must replace the old items and
    // not add to them.
    ASSERT_EQ(view->trackItems.size(), 6u);
    EXPECT_EQ(view->empties.size(), 2u);
    TrophyRoadView::HideScreen();
  }
}

TEST_F(TrophyRoadViewTest, ItemsShowTheirGroupsProgressAndPointer) {
  PlayerModel& profile = PlayerModel::Instance();
  profile.Trophies = 26;
  profile.CollectedTrophyRoadMilestones = {10};
  // Milestone 10 is in both lists, and its row below expects it to show as collected: the
  // collected list wins.
  profile.CollectableTrophyRoadMilestones = {10, 20};
  Open();
  struct Expected {
    int32_t milestone;
    bool collectGroup, collected, nextGoal, pointer;
    // The fill covers the stretch from the previous milestone: 26 trophies are 6 of the 10 between
    // 20 and 30, so milestone 30 shows 0.6. Reached milestones are full and 40 is empty.
    float fill;
    std::string reward;
  } const expected[] = {
      {10, false, true, false, false, 1.0f, "Blue Blob"},
      {20, true, false, false, false, 1.0f, "Skyway"},
      {30, false, false, true, true, 0.6f, "Green Blob"},
      {40, false, false, false, false, 0.0f, "Yellow Blob"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.milestone);
    TrophyRoadTrackItem* item = Item(e.milestone);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->collectableGroup->ActiveSelf(), e.collectGroup);
    EXPECT_EQ(item->notCollectableGroup->ActiveSelf(), !e.collectGroup);
    EXPECT_EQ(item->collectPulse->effectOn, e.collectGroup);
    EXPECT_EQ(item->collectedIcon->ActiveSelf(), e.collected);
    EXPECT_EQ(item->nextGoal->ActiveSelf(), e.nextGoal);
    EXPECT_EQ(item->trophyPointer->ActiveSelf(), e.pointer);
    EXPECT_FLOAT_EQ(item->progressBarFillImage->FillAmount(), e.fill);
    EXPECT_EQ(item->goalText->Text(), std::to_string(e.milestone));
    EXPECT_EQ(item->rewardText->Text(), e.reward);
  }
  // The map reward shows its map; the pointer sits on the fill's end and shows the trophies.
  EXPECT_TRUE(Item(20)->collectIconMapImage->ActiveSelf());
  EXPECT_EQ(Item(20)->collectIconMapImage->SceneName(), "RaceSkyway");
  EXPECT_FALSE(Item(20)->collectIconImage->ActiveSelf());
  EXPECT_EQ(Item(30)->progressPointerText->Text(), "26");
  EXPECT_FLOAT_EQ(Item(30)->trophyPointer->AnchoredPosition().X, TrophyRoadTrackItem::PointerX(400, 0.6f));
  // The pointer's position is measured from the middle of the item: (0.6 - 0.5) * 400 = 40.
  EXPECT_FLOAT_EQ(TrophyRoadTrackItem::PointerX(400, 0.6f), 40);
}

TEST_F(TrophyRoadViewTest, CollectingUnlocksTheCharacterFirstAndShowsThePopUp) {
  PlayerModel& profile = PlayerModel::Instance();
  profile.Trophies = 35;
  // 20 is listed twice. One click must remove both entries, which leaves [10,30] in the first
  // saved text.
  profile.CollectableTrophyRoadMilestones = {10, 20, 30, 20};
  Open();
  // An offset that is not the scroll target's own, so the check after each click can tell a kept
  // position from a fresh scroll.
  view->scrollRect->SetScrollOffset({300, 0});
  Frame();
  // Reading the sounds here discards those made while opening, so the first step sees just its
  // own.
  Sounds();
  struct Step {
    int32_t milestone;
    std::vector<std::string> sounds;
    std::string title, prize;  // empty: no pop-up
    std::string saved;         // the saved lists after the click
  } const steps[] = {
      {20,
       {"UIClick", "UINewCharacter"},
       "New map unlocked!",
       "Skyway",
       R"("UnlockedCharacters":["RedBlob"],"SeenUnlockedCharacters":[],"UnlockedMaps":["adsf","RaceSkyway"],)"
       R"("CollectedTrophyRoadMilestones":[20],"CollectableTrophyRoadMilestones":[10,30])"},
      // Character and map on one entry: the character only.
      {30,
       {"UIClick", "UINewCharacter"},
       "New character unlocked!",
       "Green Blob",
       R"("UnlockedCharacters":["RedBlob","GreenBlob"],"SeenUnlockedCharacters":[],)"
       R"("UnlockedMaps":["adsf","RaceSkyway"],"CollectedTrophyRoadMilestones":[20,30],)"
       R"("CollectableTrophyRoadMilestones":[10])"},
      {20, {"UIBoop"}, "", "", ""},  // collected already
      {40, {"UIBoop"}, "", "", ""},  // not reached
  };
  // The steps build on one another: the lists saved by one click are the starting point of the
  // next, so their order matters.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.milestone);
    // The previous step may have left the pop-up open, which would spoil the visibility check.
    UnlockView::HideScreen();
    // A refused click must leave the saved text exactly as it was, so it is kept for comparison.
    const std::string before = Saved();
    ASSERT_TRUE(Click("TrophyRoadView/scrollRect/Viewport/Content/" + std::to_string(step.milestone)));
    EXPECT_EQ(Sounds(), step.sounds);
    EXPECT_EQ(UnlockView::IsScreenVisible(), !step.title.empty());
    if (step.title.empty()) {
      EXPECT_EQ(Saved(), before);
      continue;
    }
    EXPECT_EQ(unlock->titleLabel->Text(), step.title);
    // The title decides which of the two layouts must be active; the other one must be off.
    const bool map = step.title == UnlockView::MAP_TITLE;
    EXPECT_EQ(unlock->mapLayout->ActiveSelf(), map);
    EXPECT_EQ(unlock->skinLayout->ActiveSelf(), !map);
    EXPECT_EQ((map ? unlock->mapPrizeLabel : unlock->skinPrizeLabel)->Text(), step.prize);
    // The expected text is one unbroken piece of the save, so it also fixes the order of the
    // fields and of the list entries.
    EXPECT_NE(Saved().find(step.saved), std::string::npos) << Saved();
    // The rebuilt road stays where it was.
    EXPECT_FLOAT_EQ(view->scrollRect->ScrollOffset().X, 300);
    // The item is looked up again after the click, because collecting rebuilds the road and
    // earlier pointers may no longer hold.
    EXPECT_TRUE(Item(step.milestone)->collectedIcon->ActiveSelf());
  }
}

TEST_F(TrophyRoadViewTest, ThePopUpPopsItsPartsInTurnAndCloses) {
  unlock->Setup(data.TrophyRoadDatas[1]);
  UnlockView::ShowScreen();
  Sounds();
  // Each part: 0 before its turn, on its way (-1) during it, 1 after.
  struct Moment {
    double at;
    float title, image, ok;
  } const moments[] = {{0.0, 0, 0, 0}, {0.15, -1, 0, 0}, {0.45, 1, -1, 0}, {0.75, 1, 1, -1}, {1.0, 1, 1, 1}};
  // A part on its way is only required to have begun growing, so the test does not depend on the
  // exact curve. Resting values are compared within 0.01.
  auto expectPart = [](const lattice::app::ui::Node& part, float expected) {
    const float scale = part.LocalScale().X;
    if (expected < 0) {
      EXPECT_GT(scale, 0.0f);
    } else {
      EXPECT_NEAR(scale, expected, 0.01f);
    }
  };
  double now = 0;
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.at);
    // Moments are absolute times, so just the difference is run: from 0.15 to 0.45 that is 0.3
    // seconds.
    Frames(m.at - now);
    now = m.at;
    expectPart(*unlock->titleContainer, m.title);
    expectPart(*unlock->imageContainer, m.image);
    expectPart(*unlock->okButton, m.ok);
  }
  ASSERT_TRUE(Click("UnlockView/Card/Close"));
  EXPECT_EQ(Sounds(), std::vector<std::string>{"UIClick"});
  // The pop-up hides after a fade, so visibility is checked once 0.6 seconds have passed.
  Frames(0.6);
  EXPECT_FALSE(UnlockView::IsScreenVisible());
}

TEST_F(TrophyRoadViewTest, CloseRefreshesTheMainMenuAndHidesAfterTheFade) {
  Open();
  Sounds();
  ASSERT_TRUE(Click("TrophyRoadView/Close"));
  EXPECT_EQ(menuRefreshes, 1);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"UIClick"});
  Frames(0.6);
  EXPECT_FALSE(TrophyRoadView::IsScreenVisible());
  view->Close();  // hidden: nothing
  // The count is still 1, so closing a hidden road must not refresh the menu a second time.
  EXPECT_EQ(menuRefreshes, 1);
}

// The values fit 1 + 0.05 * (sin(4t) + 1) / 2. At 0 the sine is 0, giving 1.025; at pi/8 it is 1,
// giving 1.05; at 3pi/8 it is -1, giving 1.0.
TEST(ScaleUpAndDownTest, SwellsBetweenOneAndTheFactor) {
  struct Case {
    double seconds;
    float scale;
  } const cases[] = {{0, 1.025f}, {3.14159265 / 8, 1.05f}, {3 * 3.14159265 / 8, 1.0f}};
  for (const Case& c : cases)
    EXPECT_NEAR(ScaleUpAndDown::ScaleAt(c.seconds, 0.05f, 4), c.scale, 1e-5f) << c.seconds;
}

}  // namespace
}  // namespace client
