/*
 * Tests the rules behind the trophy road and the choice of maps, without any screen. Items turns
 * the profile and the road into display states, ScrollTarget picks one of them, and Collect hands
 * out a reward and saves. MapHelper reads the same road from the other side, to decide which maps
 * a trophy count opens. The road and the maps are small sets made here, so the expected numbers
 * can be worked out by hand.
 */
#include "client/meta/trophy_road.h"

#include <gtest/gtest.h>

#include "client/meta/map_helper.h"
#include "progression_fixture.h"

namespace client {
namespace {

class TrophyRoadTest : public ProgressionTest {
 protected:
  void SetUp() override {
    ProgressionTest::SetUp();
    // Listed out of order on purpose: the items have to come out as 10, 20, 30.
    data.TrophyRoadDatas = {Step(20, "", "Lava"), Step(10, "BlueBlob"), Step(30, "GreenBlob", "Ice")};
  }
};

// Progress counts from the previous milestone. At 25 trophies the entry for 20 shows 25 - 10 = 15
// of 20 - 10 = 10, and the one for 30 shows 5 of 10. Milestone 10 is both collected and listed as
// collectable; collected wins, so its collect group stays off.
TEST_F(TrophyRoadTest, ItemsFollowMilestoneOrderWithProgressAndGroups) {
  PlayerModel& profile = PlayerModel::Instance();
  profile.Trophies = 25;
  profile.CollectedTrophyRoadMilestones = {10};
  profile.CollectableTrophyRoadMilestones = {10, 20};
  const std::vector<TrackItemState> items = TrophyRoad::Items(profile, data);
  ASSERT_EQ(items.size(), 3u);
  struct Expected {
    int32_t milestone;
    bool collectGroup, collected, nextGoal;
    int32_t current, max;
  } const expected[] = {
      {10, false, true, false, 25, 10}, {20, true, false, false, 15, 10}, {30, false, false, true, 5, 10}};
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(expected[i].milestone);
    EXPECT_EQ(items[i].Entry->Milestone, expected[i].milestone);
    EXPECT_EQ(items[i].CollectableGroupOn(), expected[i].collectGroup);
    EXPECT_EQ(items[i].Collected, expected[i].collected);
    EXPECT_EQ(items[i].IsNextGoal, expected[i].nextGoal);
    EXPECT_EQ(items[i].CurrentProgress, expected[i].current);
    EXPECT_EQ(items[i].MaxProgress, expected[i].max);
  }
  // 25 of 10 would be 2.5; the raw numbers may exceed the maximum, the fill may not.
  EXPECT_DOUBLE_EQ(items[0].Fill(), 1.0);  // clamped
  EXPECT_DOUBLE_EQ(items[2].Fill(), 0.5);
}

// With everything collected the last item is the target, and at -4 trophies the goal is 10
// although it was collected before. The collectable list plays no part; trophies and collected
// milestones decide.
TEST_F(TrophyRoadTest, TheScrollTargetIsTheFirstReachedUncollectedElseTheGoal) {
  struct Case {
    int32_t trophies;
    std::vector<int32_t> collected;
    int32_t target;
  } const cases[] = {{25, {10}, 20}, {25, {10, 20}, 30}, {5, {}, 10}, {99, {10, 20, 30}, 30}, {-4, {10}, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trophies);
    PlayerModel& profile = PlayerModel::Instance();
    profile.Trophies = c.trophies;
    profile.CollectedTrophyRoadMilestones = c.collected;
    const auto items = TrophyRoad::Items(profile, data);
    const auto target = TrophyRoad::ScrollTarget(items, c.trophies);
    ASSERT_TRUE(target.has_value());
    // The target is an index into the items, not a milestone.
    EXPECT_EQ(items[*target].Entry->Milestone, c.target);
  }
}

TEST_F(TrophyRoadTest, ScrollArithmeticKeepsTheItemInTheViewport) {
  struct Case {
    double content, x, w, v, m, expected;
  } const cases[] = {
      {0, 2000, 200, 1000, -800, -1300},            // moved left so the item sits 800 from the left edge
      {0, 100, 200, 1000, -800, 0},                 // already in view: stays
      {-5000, 100, 200, 1000, -800, -5000 + 4000},  // scrolled past it: brought back so it shows on the right
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(TrophyRoad::ScrollContentX(c.content, c.x, c.w, c.v, c.m), c.expected) << c.x;
}

TEST_F(TrophyRoadTest, CollectingUnlocksTheRewardOnceAndSaves) {
  PlayerModel& profile = PlayerModel::Instance();
  profile.Trophies = 35;
  profile.CollectableTrophyRoadMilestones = {10, 20, 30, 20};
  // Both copies of 20 leave the collectable list in one go. If one stayed behind, the reward would
  // still look uncollected.
  ASSERT_NE(TrophyRoad::Collect(profile, data, 20), nullptr);
  EXPECT_EQ(Saved(),
            R"({"TutorialDone":false,"FirstMatchPlayed":false,"Trophies":35,"MatchesPlayed":0,)"
            R"("SelectedCharacter":"RedBlob","UnlockedCharacters":["RedBlob"],"SeenUnlockedCharacters":[],)"
            R"("UnlockedMaps":["adsf","Lava"],"CollectedTrophyRoadMilestones":[20],)"
            R"("CollectableTrophyRoadMilestones":[10,30],"PlayerName":null})");

  // The character wins over the map of the same entry.
  ASSERT_NE(TrophyRoad::Collect(PlayerModel::Instance(), data, 30), nullptr);
  // Reloaded drops the live profile and reads a new one from the file, so the code below asks for
  // Instance() again instead of using the earlier reference. GreenBlob is there and "Ice" is not.
  PlayerModel reloaded = Reloaded();
  EXPECT_EQ(reloaded.UnlockedCharacters, (std::vector<std::string>{"RedBlob", "GreenBlob"}));
  EXPECT_EQ(reloaded.UnlockedMaps, (std::vector<std::string>{"adsf", "Lava"}));
  EXPECT_EQ(reloaded.CollectedTrophyRoadMilestones, (std::vector<int32_t>{20, 30}));

  // A collected, an unreached and an unknown milestone change nothing and write nothing.
  const std::string before = Saved();
  // A marker in place of the profile makes any write visible, even one that would store the same
  // values again.
  store->SetString(PlayerModel::PREFERENCE_KEY, "untouched");
  for (int32_t milestone : {20, 40, 15})
    EXPECT_EQ(TrophyRoad::Collect(PlayerModel::Instance(), data, milestone), nullptr) << milestone;
  EXPECT_EQ(Saved(), "untouched");
  EXPECT_EQ(PlayerModel::Instance().ToJson(), before);
}

class MapHelperTest : public ProgressionTest {
 protected:
  // A playable map takes two assets: the level config with its type, and the map that refers to it
  // by path through UserAsset. Scene names must differ, since both paths are made from them.
  void AddMap(const std::string& scene, game::MapType type, bool tutorial = false) {
    auto level = std::make_unique<game::LevelConfig>();
    level->MapType = type;
    level->IsTutorial = tutorial;
    const std::string levelPath = "maps/" + scene + "/level";
    ASSERT_EQ(assets.Add(levelPath, std::move(level)), "");
    auto map = std::make_unique<lattice::MapAsset>();
    map->SceneName = scene;
    map->UserAsset = lattice::AssetRef::FromPath(levelPath);
    ASSERT_EQ(assets.Add("maps/" + scene, std::move(map)), "");
  }
  std::vector<std::string> Scenes(const std::vector<MapEntry>& maps) {
    std::vector<std::string> scenes;
    for (const MapEntry& entry : maps)
      scenes.push_back(entry.Map->SceneName);
    return scenes;
  }
  lattice::AssetDatabase assets;
};

// The maps come out as Arena, Lava, Tutorial although Lava was added first, and the one of type
// None is left out. Only the count is passed in, so the profile's UnlockedMaps has no say.
TEST_F(MapHelperTest, MapsAreOfferedFromTheTrophyCountAloneInResourceOrder) {
  AddMap("Lava", game::MapType::Race);
  AddMap("Empty", game::MapType::None);
  AddMap("Arena", game::MapType::Elimination);
  AddMap("Tutorial", game::MapType::Race, true);
  data.TrophyRoadDatas = {Step(50, "", "Lava"),
                          Step(10, "BlueBlob", "Arena")};  // a character entry names a map
  EXPECT_EQ(Scenes(MapHelper::GetMaps(assets)), (std::vector<std::string>{"Arena", "Lava", "Tutorial"}));
  struct Case {
    int32_t trophies;
    std::vector<std::string> offered;
  } const cases[] = {{0, {"Tutorial"}},
                     {10, {"Arena", "Tutorial"}},
                     {49, {"Arena", "Tutorial"}},
                     {50, {"Arena", "Lava", "Tutorial"}}};
  for (const Case& c : cases)
    EXPECT_EQ(Scenes(MapHelper::GetUnlockedMaps(assets, data, c.trophies)), c.offered) << c.trophies;
  EXPECT_EQ(MapHelper::GetTutorialMapId(assets), lattice::AssetRef::FromPath("maps/Tutorial"));
}

// Neither lookup throws on a miss: one gives a null reference, the other an entry whose Map is
// null, so callers have to test the result.
TEST_F(MapHelperTest, WithoutATutorialMapTheIdIsNull) {
  AddMap("Lava", game::MapType::Race);
  EXPECT_TRUE(MapHelper::GetTutorialMapId(assets).IsNull());
  EXPECT_EQ(MapHelper::FindByScene(assets, "Nowhere").Map, nullptr);
}

}  // namespace
}  // namespace client
