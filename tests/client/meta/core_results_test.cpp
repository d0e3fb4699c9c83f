/*
 * Checks how a match position becomes a trophy gain, and how that gain reaches the live profile,
 * the milestones and the save. The reward row is chosen by the trophies held before the match,
 * then the position picks the entry in it. The tests also cover positions with no entry, the
 * tutorial's end, and a store that cannot write its file.
 */
#include "client/meta/core_results.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/meta/profile_save.h"
#include "engine/app/log_capture.h"
#include "progression_fixture.h"

namespace client {
namespace {

class CoreResultsTest : public ProgressionTest {
 protected:
  void SetUp() override {
    ProgressionTest::SetUp();
    Foundry::Proto::MatchRewardData low, high;
    low.MaxTrophyCount = 100;
    low.TrophyGainByPosition = {10, 6, 3, 0, -2};
    high.MaxTrophyCount = 1000;
    high.TrophyGainByPosition = {1, -5};
    data.MatchRewardDatas = {high, low};  // queried in MaxTrophyCount order
    // Listed out of order too; the collectable milestones are expected in this order, as in
    // [10,5].
    data.TrophyRoadDatas = {Step(10, "BlueBlob"), Step(5, "", "Lava")};
  }
};

// A row applies below its MaxTrophyCount. With 99 trophies the low row gives 10 for first place,
// making 109; with 100 the high row applies, and second place costs 5, making 95.
TEST_F(CoreResultsTest, ThePositionPicksTheGainOfTheRowBeforeTheResult) {
  struct Case {
    int32_t trophiesBefore;
    int position;
    int32_t gain, trophiesAfter;
    const char* collectable;
  } const cases[] = {
      {4, 1, 10, 14, "[10,5]"},   {4, 3, 3, 7, "[5]"},        {4, 5, -2, 2, "[]"},
      {99, 1, 10, 109, "[10,5]"}, {100, 2, -5, 95, "[10,5]"},  // the row for 100 is the next one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trophiesBefore << " at " << c.position);
    // The stored entry goes before the live instance, so the next Instance() starts from defaults
    // and not from the previous case's save.
    store->DeleteKey(PlayerModel::PREFERENCE_KEY);
    PlayerModel::ClearInstance();
    PlayerModel& profile = PlayerModel::Instance();
    profile.TutorialDone = true;
    profile.Trophies = c.trophiesBefore;
    EXPECT_EQ(CoreResults::AwardTrophies(profile, data, c.position), c.gain);
    // Comparing the whole text also shows that awarding sets FirstMatchPlayed, which the case
    // never sets itself, and leaves MatchesPlayed at 0.
    EXPECT_EQ(Saved(),
              std::string(R"({"TutorialDone":true,"FirstMatchPlayed":true,"Trophies":)") +
                  std::to_string(c.trophiesAfter) +
                  R"(,"MatchesPlayed":0,"SelectedCharacter":"RedBlob","UnlockedCharacters":["RedBlob"],)"
                  R"("SeenUnlockedCharacters":[],"UnlockedMaps":["adsf"],"CollectedTrophyRoadMilestones":[],)"
                  R"("CollectableTrophyRoadMilestones":)" +
                  c.collectable + R"(,"PlayerName":null})");
  }
}

// Positions count from one, so a row of five gains covers 1 to 5, and 0 and 6 fall just outside
// it.
TEST_F(CoreResultsTest, APositionOutsideTheRowAwardsNothingAndSaysSo) {
  for (int position : {0, 6, -1, 21}) {
    SCOPED_TRACE(position);
    lattice::LogCapture log;
    PlayerModel& profile = PlayerModel::Instance();
    profile.Trophies = 7;
    EXPECT_FALSE(CoreResults::TrophyGain(data, 7, position).has_value());
    EXPECT_EQ(CoreResults::AwardTrophies(profile, data, position), 0);
    EXPECT_EQ(Reloaded().Trophies, 7);
    EXPECT_TRUE(log.Contains("error", "no gain for position"));
  }
  // With no rows at all even first place has no gain.
  data.MatchRewardDatas.clear();
  EXPECT_FALSE(CoreResults::TrophyGain(data, 7, 1).has_value());
}

TEST_F(CoreResultsTest, TheTutorialsEndMarksItDoneAndAwardsNothing) {
  CoreResults::FinishTutorial(PlayerModel::Instance());
  const PlayerModel reloaded = Reloaded();
  EXPECT_TRUE(reloaded.TutorialDone);
  // Only a real match sets this flag; AwardTrophies does, FinishTutorial does not.
  EXPECT_FALSE(reloaded.FirstMatchPlayed);
  EXPECT_EQ(reloaded.Trophies, 0);
}

TEST_F(CoreResultsTest, AFailedSaveIsLoggedAndShownAndTheChangeKept) {
  std::vector<std::string> shown;
  SetSaveFailureReporter(
      [&](const std::string& title, const std::string& message) { shown.push_back(title + ": " + message); });
  // A folder where the store's file should be: the write cannot replace it.
  std::filesystem::remove(store->File());
  std::filesystem::create_directory(store->File());
  lattice::LogCapture log;
  PlayerModel& profile = PlayerModel::Instance();
  profile.TutorialDone = true;
  // The gain is returned as usual although the save behind it fails.
  EXPECT_EQ(CoreResults::AwardTrophies(profile, data, 1), 10);
  // The reporter holds a reference to the local list, so it is cleared before the test ends.
  SetSaveFailureReporter({});
  EXPECT_TRUE(log.Contains("error", "the trophies of the match could not be saved"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("could not be saved"), std::string::npos);
  EXPECT_EQ(PlayerModel::Instance().Trophies, 10);  // kept in the live profile
  EXPECT_TRUE(store->HasUnsavedChanges());          // and in the store, for the next flush
  std::filesystem::remove(store->File());
}

}  // namespace
}  // namespace client
