/*
 * Checks how a local match is planned, in two parts. The first draws round maps from small
 * hand-made pools with twenty seeds and checks their number, repeats and eligibility. The second
 * loads the test content and checks that two profile flags decide the variant, the map list and
 * the tutorial's times. The pool records are owned by Maps and reached through plain pointers in
 * its entries, so a Maps object has to outlive the draw made from it.
 */
#include "client/app/match_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "tools/content/content_loader.h"

namespace client {
namespace {

// One row of a pool. Eligible is indexed from 0, so index 0 says whether the map may be played in
// round 1.
struct Map {
  std::string Scene;
  std::array<bool, 4> Eligible;
};

// Maps with their level records, as MapHelper lists them.
class Maps {
 public:
  explicit Maps(const std::vector<Map>& maps) {
    for (const Map& map : maps) {
      auto asset = std::make_unique<lattice::MapAsset>();
      // The size is read before this asset is added, so ids count from 1 and no map gets id 0.
      asset->Id = static_cast<lattice::AssetId>(assets.size() + 1);
      asset->SceneName = map.Scene;
      auto level = std::make_unique<game::LevelConfig>();
      level->Round1Eligible = map.Eligible[0];
      level->Round2Eligible = map.Eligible[1];
      level->Round3Eligible = map.Eligible[2];
      level->Round4Eligible = map.Eligible[3];
      // The entry keeps plain pointers. Moving the unique_ptrs into the vectors below hands over
      // ownership but leaves the objects where they are, so the pointers stay good even when the
      // vectors grow.
      entries.push_back({asset.get(), level.get()});
      assets.push_back(std::move(asset));
      levels.push_back(std::move(level));
    }
  }
  std::vector<MapEntry> entries;

 private:
  std::vector<std::unique_ptr<lattice::MapAsset>> assets;
  std::vector<std::unique_ptr<game::LevelConfig>> levels;
};

// The round counts from 0. A scene that is not in the pool counts as not eligible, so a name drawn
// from elsewhere fails the cases that ask for eligibility.
bool Eligible(const std::vector<Map>& maps, const std::string& scene, size_t round) {
  for (const Map& map : maps)
    if (map.Scene == scene) return map.Eligible[round];
  return false;
}

TEST(MatchPlanTest, RoundMapsAreEligibleAndNeverRepeatAndAShortPoolStillGivesAMatch) {
  constexpr std::array<bool, 4> ALL{true, true, true, true};
  struct Case {
    const char* Name;
    std::vector<Map> Pool;
    // The expected number of rounds: four when the pool has enough maps, else one for each map
    // there is, down to none for an empty pool.
    size_t Maps;
    bool AllEligible;  // every round found an eligible map
  } const cases[] = {
      {"plenty", {{"A", ALL}, {"B", ALL}, {"C", ALL}, {"D", ALL}, {"E", ALL}, {"F", ALL}}, 4, true},
      {"one per round",
       {{"R1", {true, false, false, false}},
        {"R2", {false, true, false, false}},
        {"R3", {false, false, true, false}},
        {"R4", {false, false, false, true}}},
       4,
       true},
      // Round 4's only eligible map was drawn for round 1: another unlocked map stands in.
      {"drawn already",
       {{"Only", {true, false, false, true}},
        {"B", {false, true, false, false}},
        {"C", {false, false, true, false}},
        {"D", {false, false, false, false}}},
       4,
       false},
      {"two maps", {{"A", ALL}, {"B", ALL}}, 2, true},
      {"none", {}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Maps maps(c.Pool);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      std::mt19937 random(seed);
      const std::vector<std::string> drawn = DrawRoundMaps(maps.entries, random);
      EXPECT_EQ(drawn.size(), c.Maps);
      // A set drops duplicates, so equal sizes mean that no scene was drawn twice.
      EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()).size(), drawn.size()) << "a map repeats";
      bool allEligible = true;
      for (size_t round = 0; round < drawn.size(); ++round)
        allEligible = allEligible && Eligible(c.Pool, drawn[round], round);
      // False in the table only lifts this check; it does not demand an ineligible map. With
      // nothing drawn the flag keeps its starting value, so the empty pool passes.
      if (c.AllEligible) {
        EXPECT_TRUE(allEligible);
      }
    }
  }
}

TEST(MatchPlanTest, TheProfileChoosesTheTutorialTheFirstMatchOrARegularOne) {
  const content::LoadedContent loaded = content::LoadContent(LATTICE_TEST_CONTENT);
  ASSERT_TRUE(loaded.Ok());
  struct Case {
    bool TutorialDone, FirstMatchPlayed;
    MatchVariant Variant;
    int32_t Players;
  } const cases[] = {
      {false, false, MatchVariant::Tutorial, 1},
      {false, true, MatchVariant::Tutorial, 1},
      {true, false, MatchVariant::FirstMatch, 20},
      {true, true, MatchVariant::Regular, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VariantName(c.Variant));
    PlayerModel profile;
    profile.TutorialDone = c.TutorialDone;
    profile.FirstMatchPlayed = c.FirstMatchPlayed;
    profile.PlayerName = "Ann";
    profile.SelectedCharacter = "BlueBlob";
    MatchPlanInputs inputs;
    // The profile and the assets go in as plain pointers, so both must stay alive until
    // PlanLocalMatch returns.
    inputs.Profile = &profile;
    inputs.Assets = loaded.Assets.get();
    inputs.FirstRunMaps = {"RaceMeadow", "RaceCanyon", "RaceFactory", "EliminationPit"};
    inputs.Seed = 7;
    const MatchPlan plan = PlanLocalMatch(inputs);
    EXPECT_EQ(plan.Variant, c.Variant);
    EXPECT_EQ(plan.Setup.Players, c.Players);
    EXPECT_EQ(plan.Setup.NickName, "Ann");
    EXPECT_EQ(plan.Setup.SkinId, "BlueBlob");
    EXPECT_EQ(plan.Template.IsTutorial, c.Variant == MatchVariant::Tutorial);
    switch (c.Variant) {
      case MatchVariant::Tutorial:
        EXPECT_EQ(plan.Setup.Maps, std::vector<std::string>{"Tutorial"});
        // The times are compared as raw values: 196608 is three times 65536, so the tutorial's
        // count-down is three times its join time-out.
        EXPECT_EQ(plan.Template.PlayerJoinTimeout.Raw, 65536);
        EXPECT_EQ(plan.Template.QualifiedShowingTime.Raw, 0);
        EXPECT_EQ(plan.Template.MapShowingTime.Raw, 0);
        EXPECT_EQ(plan.Template.CountDownTime.Raw, 196608);
        break;
      case MatchVariant::FirstMatch:
        // The first match takes the given maps as they are, in the same order, with no draw.
        EXPECT_EQ(plan.Setup.Maps, inputs.FirstRunMaps);
        break;
      case MatchVariant::Regular: {
        EXPECT_EQ(plan.Setup.Maps.size(), 4u);
        EXPECT_EQ(std::count(plan.Setup.Maps.begin(), plan.Setup.Maps.end(), "Tutorial"), 0);
        std::string error;
        // A session is built from the drawn plan to show that it can really be played, which the
        // counts above do not prove.
        EXPECT_NE(LocalMatchSession::Create(loaded, plan.Template, plan.Setup, &error), nullptr) << error;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace client
