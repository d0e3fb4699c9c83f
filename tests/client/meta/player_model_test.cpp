/*
 * Follows the player profile between memory and the preference store. Instance() loads the stored
 * text or starts a new profile, Save writes the live one back as JSON, and ClearInstance forgets
 * it so that the next access reads the store again. Tests that need proof of what reached the disk
 * combine ClearInstance with Reopen. Unreadable texts and the filling of the collectable
 * milestones are covered as well.
 */
#include "client/meta/player_model.h"

#include <gtest/gtest.h>

#include "client/meta/game_settings.h"
#include "engine/app/log_capture.h"
#include "store_fixture.h"

namespace client {
namespace {

// The profile is shared by the whole process while every test gets a new store, so it is dropped
// on both sides of a test. Otherwise one test's profile would show up in the next.
class PlayerModelTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    PlayerModel::ClearInstance();
  }
  void TearDown() override {
    PlayerModel::ClearInstance();
    StoreTest::TearDown();
  }
};

// Starting a profile is not a write: the defaults live in memory until something calls Save.
TEST_F(PlayerModelTest, AFirstStartUnlocksTheFirstCharacterAndStoresNothing) {
  const PlayerModel& profile = PlayerModel::Instance();
  EXPECT_EQ(profile.UnlockedCharacters,
            std::vector<std::string>{GameSettings::Instance().PlayerAnimationSettings[0].Id});
  EXPECT_EQ(profile.SelectedCharacter, "RedBlob");
  EXPECT_EQ(profile.UnlockedMaps, std::vector<std::string>{"adsf"});
  EXPECT_FALSE(profile.TutorialDone);
  EXPECT_EQ(profile.Trophies, 0);
  EXPECT_FALSE(profile.PlayerName.has_value());
  EXPECT_FALSE(store->HasKey(PlayerModel::PREFERENCE_KEY));
  EXPECT_FALSE(store->HasUnsavedChanges());
}

TEST_F(PlayerModelTest, SavingWritesTheCompactProfileWithEveryKeyInOrder) {
  PlayerModel::Instance().Trophies = -3;
  ASSERT_TRUE(PlayerModel::Save());
  EXPECT_FALSE(store->HasUnsavedChanges());  // flushed at once
  // The whole text is compared, so a renamed, moved or dropped key fails here. A name that was
  // never set is written as null.
  EXPECT_EQ(
      store->GetString(PlayerModel::PREFERENCE_KEY),
      R"({"TutorialDone":false,"FirstMatchPlayed":false,"Trophies":-3,"MatchesPlayed":0,)"
      R"("SelectedCharacter":"RedBlob","UnlockedCharacters":["RedBlob"],"SeenUnlockedCharacters":[],)"
      R"("UnlockedMaps":["adsf"],"CollectedTrophyRoadMilestones":[],"CollectableTrophyRoadMilestones":[],)"
      R"("PlayerName":null})");

  PlayerModel::Instance().PlayerName = "Ann";
  PlayerModel::Instance().CollectedTrophyRoadMilestones = {10};
  PlayerModel::Instance().SaveInstance();
  // Both steps are needed: without ClearInstance the live object would answer, and without Reopen
  // the values would come from the store's memory instead of its file.
  PlayerModel::ClearInstance();
  Reopen();
  const PlayerModel& loaded = PlayerModel::Instance();
  EXPECT_EQ(loaded.PlayerName, "Ann");
  EXPECT_EQ(loaded.Trophies, -3);
  EXPECT_EQ(loaded.CollectedTrophyRoadMilestones, std::vector<int32_t>{10});
}

// Defaults belong to new profiles only. In a stored one a missing list is empty, a null text is no
// value, and an unknown key such as "Future" is skipped.
TEST_F(PlayerModelTest, StoredProfilesLoadAsWrittenWithoutNewProfileDefaults) {
  store->SetString(PlayerModel::PREFERENCE_KEY,
                   R"({"PlayerName":"Bo","Trophies":12,"UnlockedCharacters":[],"Future":{"x":1},)"
                   R"("SelectedCharacter":null,"TutorialDone":true})");
  const PlayerModel& profile = PlayerModel::Load();
  EXPECT_TRUE(profile.UnlockedCharacters.empty());  // stays empty
  EXPECT_TRUE(profile.UnlockedMaps.empty());        // a missing key: no "adsf" added
  EXPECT_FALSE(profile.SelectedCharacter.has_value());
  EXPECT_EQ(profile.PlayerName, "Bo");
  EXPECT_EQ(profile.Trophies, 12);
  EXPECT_TRUE(profile.TutorialDone);
}

TEST_F(PlayerModelTest, AnUnreadableProfileIsKeptAsideAndANewOneStarts) {
  // Four ways to be unreadable: an object that never closes, a bare null, arrays nested 100000
  // deep, and a list where a number belongs.
  const std::string texts[] = {
      R"({"Trophies":"many")", "null",
      "{\"UnlockedMaps\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
      R"({"Trophies":[1]})"};
  lattice::LogCapture log;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    store->SetString(PlayerModel::PREFERENCE_KEY, text);
    const PlayerModel& profile = PlayerModel::Load();
    EXPECT_EQ(profile.SelectedCharacter, "RedBlob");
    EXPECT_EQ(profile.UnlockedMaps, std::vector<std::string>{"adsf"});
    EXPECT_TRUE(log.Contains("error", "The stored profile could not be read"));
  }
  // Earlier copies are not overwritten: the first takes the plain key and the following ones count
  // up from .2.
  EXPECT_EQ(store->GetString("PM.unreadable"), texts[0]);
  EXPECT_EQ(store->GetString("PM.unreadable.2"), texts[1]);
  EXPECT_EQ(store->GetString("PM.unreadable.3"), texts[2]);
  EXPECT_EQ(store->GetString("PM.unreadable.4"), texts[3]);
  EXPECT_TRUE(log.Contains("error", "nested deeper than 64 levels"));
  EXPECT_EQ(store->GetString(PlayerModel::PREFERENCE_KEY), texts[3]);  // replaced by the next Save only
  PlayerModel::Save();
  Reopen();
  EXPECT_EQ(store->GetString("PM.unreadable"), texts[0]);
}

// At 25 trophies, 10 is reached but already collected and 30 is out of reach. 20 is added although
// it is in the list already, so the list may hold duplicates; TrophyRoad::Collect removes all
// copies of a milestone.
TEST_F(PlayerModelTest, CollectableMilestonesAreAppendedWithoutLookingFirst) {
  Foundry::Proto::ProtoData road;
  road.TrophyRoadDatas = {{10, "BlueBlob", ""}, {30, "", "MapX"}, {20, "", "MapY"}};
  PlayerModel& profile = PlayerModel::Instance();
  profile.Trophies = 25;
  profile.CollectedTrophyRoadMilestones = {10};
  profile.CollectableTrophyRoadMilestones = {20};
  profile.SetCollectableMileStones(road);
  EXPECT_EQ(profile.CollectableTrophyRoadMilestones, (std::vector<int32_t>{20, 20}));
  profile.Trophies = 5;  // a loss does not take reached milestones back
  profile.SetCollectableMileStones(road);
  EXPECT_EQ(profile.CollectableTrophyRoadMilestones, (std::vector<int32_t>{20, 20}));
  EXPECT_FALSE(store->HasKey(PlayerModel::PREFERENCE_KEY));  // not saved
}

// Having no live profile is not an error: Save returns true and leaves the store alone.
TEST_F(PlayerModelTest, SaveWithoutALiveProfileDoesNothing) {
  EXPECT_TRUE(PlayerModel::Save());
  EXPECT_FALSE(store->HasKey(PlayerModel::PREFERENCE_KEY));
  PlayerModel detached;
  detached.Trophies = 99;
  PlayerModel::Instance().Trophies = 4;
  detached.SaveInstance();  // saves the live profile, not this object
  Reopen();
  PlayerModel::ClearInstance();
  // 99 here would mean that SaveInstance had written the object it was called on.
  EXPECT_EQ(PlayerModel::Instance().Trophies, 4);
}

}  // namespace
}  // namespace client
