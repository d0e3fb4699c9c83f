/*
 * Exercises the lookups on in-memory game data: trophy milestones, reward rows and id/value config
 * items, plus the copying of such values into a plain struct. The tests fill ProtoData's public
 * vectors by hand and query it, except the last, which goes through JSON in both directions.
 * Tuning and Source describe their members in static tuples, and the fill functions match those
 * names against config ids or against another object's fields. Where a warning is expected, a
 * LogCapture is created before the call, so that it is already listening.
 */
#include "framework/data/proto_data.h"

#include <gtest/gtest.h>

#include "engine/app/log_capture.h"
#include "framework/data/json_serialization.h"

namespace Foundry::Proto {
namespace {

// Keeps the order of the argument, so a test decides how the entries are stored. Milestone 10 gets
// the map "Map10" and an empty character reward.
ProtoData WithMilestones(std::vector<int32_t> milestones) {
  ProtoData data;
  for (int32_t milestone : milestones)
    data.TrophyRoadDatas.push_back({milestone, "", "Map" + std::to_string(milestone)});
  return data;
}

// Turns a missing entry into -1, so one integer comparison covers both null and found entries.
// This works because the milestones used here are positive.
int32_t MilestoneOf(const TrophyRoadData* entry) {
  return entry != nullptr ? entry->Milestone : -1;
}

TEST(ProtoData, TrophyRoadQueriesAtTheirBoundaries) {
  const ProtoData data = WithMilestones({30, 10, 20});  // stored out of order on purpose
  // The current entry is the lowest milestone strictly above the trophy count: 10 trophies give
  // 20, with 30 after it and 10 before it. Once 30 is reached the last entry stays current, and
  // then neither neighbour is reported, although 20 is still stored.
  struct Case {
    int32_t trophies;
    int32_t current, next, previous;  // -1: none
  };
  const Case cases[] = {
      {0, 10, 20, -1},  {5, 10, 20, -1},  {9, 10, 20, -1},  {10, 20, 30, 10}, {19, 20, 30, 10},
      {20, 30, -1, 20}, {29, 30, -1, 20}, {30, 30, -1, -1}, {45, 30, -1, -1}, {-7, 10, 20, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trophies);
    EXPECT_EQ(MilestoneOf(data.GetCurrentTrophyData(c.trophies)), c.current);
    EXPECT_EQ(MilestoneOf(data.GetNextTrophyData(c.trophies)), c.next);
    EXPECT_EQ(MilestoneOf(data.GetPreviousTrophyData(c.trophies)), c.previous);
  }
  EXPECT_EQ(data.TrophyRoadDatas[0].Milestone, 30);  // the stored order stays
  EXPECT_EQ(ProtoData().GetCurrentTrophyData(5), nullptr);
}

TEST(ProtoData, RewardRowsApplyBelowTheirMaximum) {
  ProtoData data;
  data.MatchRewardDatas = {{300, {2}}, {100, {1}}};
  // The maximum is exclusive: 99 still gets the row for 100, while 100 already gets the row for
  // 300. Counts past the largest maximum stay on that largest row.
  const std::pair<int32_t, int32_t> cases[] = {{0, 100},   {99, 100},  {100, 300},
                                               {299, 300}, {300, 300}, {5000, 300}};
  for (const auto& [trophies, row] : cases) {
    EXPECT_EQ(data.GetCurrentRewardData(trophies)->MaxTrophyCount, row) << trophies;
  }
  EXPECT_EQ(ProtoData().GetCurrentRewardData(1), nullptr);
}

TEST(ProtoData, ConfigValuesConvertAndArraysAreCached) {
  ProtoData data;
  data.ConfigItems = {
      {"Speed", "2.5"}, {"Levels", "1;2;3"}, {"Gaps", "1;;3"}, {"Words", "a;;b"}, {"Speed", "9"}};
  EXPECT_EQ(data.GetConfig<double>("Speed", 0), 2.5);  // the first item with the id
  EXPECT_EQ(data.GetConfig<int32_t>("Missing", 7), 7);
  // The default covers a missing id only. A value that is present but does not convert throws
  // instead of falling back to 0.
  EXPECT_THROW(data.GetConfig<int32_t>("Speed", 0), ConversionError);

  const std::vector<int32_t>* levels = data.GetConfigArray<int32_t>("Levels");
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(*levels, (std::vector<int32_t>{1, 2, 3}));
  data.ConfigItems[1].Value = "4;5";
  EXPECT_EQ(data.GetConfigArray<int32_t>("Levels"), levels);  // the cached array, whatever changed since
  EXPECT_EQ(*levels, (std::vector<int32_t>{1, 2, 3}));

  EXPECT_THROW(data.GetConfigArray<int32_t>("Gaps"), ConversionError);  // an empty part is not a number
  EXPECT_EQ(*data.GetConfigArray<std::string>("Words"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(data.GetConfigArray<int32_t>("Absent"), nullptr);
  // The null answer for the same id just above was not cached, otherwise this default could not
  // take effect.
  EXPECT_EQ(*data.GetConfigArray<int32_t>("Absent", "8;9"), (std::vector<int32_t>{8, 9}));
  data.ConfigItems.push_back({"Absent", "1"});
  EXPECT_EQ(*data.GetConfigArray<int32_t>("Absent"),
            (std::vector<int32_t>{8, 9}));  // cached with the default
}

// The starting values -1 and "unset" do not occur in the config below, so a field that was left
// alone can be told from one that was filled.
struct Tuning {
  float speed = -1;
  int32_t jumps = -1;
  int32_t lives = -1;
  std::string title = "unset";
  static constexpr auto ConfigFields() {
    // The optional third argument is the id's prefix and the fourth a divisor: "speed" with
    // "Player" reads "PlayerSpeed", and 1500 / 1000 gives 1.5.
    return std::tuple{FromConfig("speed", &Tuning::speed, "Player", 1000),
                      FromConfig("jumps", &Tuning::jumps, "Player", 2), FromConfig("lives", &Tuning::lives),
                      FromConfig("title", &Tuning::title, "Ui")};
  }
};

TEST(ProtoData, FillObjectFromConfigUsesPrefixAndAccuracy) {
  ProtoData data;
  data.ConfigItems = {
      {"PlayerSpeed", "1500"}, {"PlayerJumps", "5"}, {"UiTitle", "Party"}, {"BotSpeed", "250"}};
  lattice::LogCapture log;
  Tuning tuning;
  data.FillObjectFromConfig(tuning);
  EXPECT_EQ(tuning.speed, 1.5f);
  EXPECT_EQ(tuning.jumps, 2);  // 5 / 2 = 2.5, rounded half to even
  EXPECT_EQ(tuning.title, "Party");
  EXPECT_EQ(tuning.lives, -1);
  EXPECT_TRUE(log.Contains("warning", "No config value found for Lives"));

  Tuning bot;
  // The prefix passed here replaces the one each field declares, so title is looked up as
  // "BotTitle" and not "UiTitle", and speed becomes 250 / 1000 = 0.25.
  data.FillObjectFromConfig(bot, "Bot");
  EXPECT_EQ(bot.speed, 0.25f);  // the attribute still gives the accuracy
  EXPECT_TRUE(log.Contains("warning", "No config value found for BotTitle"));
}

// Its capitalised field names are what Tuning's lower-case names are matched against, and
// TYPE_NAME is the text that the warnings quote.
struct Source {
  float Speed = 3;
  std::string Title = "from source";
  static constexpr auto TYPE_NAME = "Source";
  static constexpr auto Fields() {
    return std::tuple{Field("Speed", &Source::Speed), Field("Title", &Source::Title)};
  }
};

TEST(ProtoData, FillFromObjectCopiesPropertiesByName) {
  lattice::LogCapture log;
  Tuning tuning;
  ProtoData::FillFromObject(tuning, Source{});
  // The divisor of 1000 plays no part when copying from an object: 3 arrives as 3, not as 0.003.
  EXPECT_EQ(tuning.speed, 3.0f);
  EXPECT_EQ(tuning.title, "from source");
  EXPECT_TRUE(log.Contains("warning", "No property 'Jumps' in type 'Source'"));
  EXPECT_TRUE(log.Contains("warning", "No property 'Lives' in type 'Source'"));
}

TEST(ProtoData, TheShippedFormUsesShortKeys) {
  const auto data = JsonSerialization::DeserializeObject<ProtoData>(
      R"({"ConfigItems":[{"I":"a","V":"b"}],"MatchRewardDatas":[{"L":100,"X1":[3,-1]}],)"
      R"("TrophyRoadDatas":[{"L":50,"R1":"","R2":"MapX"}]})");
  ASSERT_TRUE(data);
  ASSERT_EQ(data->TrophyRoadDatas.size(), 1u);
  EXPECT_EQ(data->TrophyRoadDatas[0].Milestone, 50);
  EXPECT_FALSE(data->TrophyRoadDatas[0].RewardsCharacter());
  EXPECT_EQ(data->TrophyRoadDatas[0].MapRewardSceneId, "MapX");
  EXPECT_EQ(data->MatchRewardDatas[0].TrophyGainByPosition, (std::vector<int32_t>{3, -1}));
  // The text must come back character for character, which also fixes the order of the keys and
  // the absence of spaces.
  EXPECT_EQ(JsonSerialization::SerializeObject(*data),
            R"({"ConfigItems":[{"I":"a","V":"b"}],"MatchRewardDatas":[{"L":100,"X1":[3,-1]}],)"
            R"("TrophyRoadDatas":[{"L":50,"R1":"","R2":"MapX"}]})");
}

}  // namespace
}  // namespace Foundry::Proto
