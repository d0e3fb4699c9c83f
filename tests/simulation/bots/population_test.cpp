// Bot population: filling the match, names and directions from the match's random generator, and the
// per-tick machine update.
#include <gtest/gtest.h>

#include <set>

#include "engine/hfsm/hfsm_manager.h"
#include "simulation/bots/bot_name_generator.h"
#include "simulation/rules/match_fixture.h"

namespace game::testing {
namespace {

// Returns the names in the order of Characters(), so comparing two results compares which
// character got which name too. Characters with an inactive Bot, such as a human's, are left out.
// The names are copied into strings and no longer depend on the frame.
std::vector<std::string> BotNames(Match& match) {
  std::vector<std::string> names;
  lattice::SimFrame frame = match.Frame();
  for (lattice::EntityHandle character : match.Characters()) {
    const Bot& bot = frame.Get<Bot>(character);
    if (bot.IsActive) names.emplace_back(bot.NickName.View());
  }
  return names;
}

TEST(BotPopulation, OneHumanInTwentySlotsGetsNineteenBotsInSlotsTwoToTwenty) {
  Match match(ShortMatch(1));
  match.Step([&](lattice::TickInputRecord& record) { match.Join(record, 0); });
  EXPECT_EQ(match.Characters().size(), 1u);
  // The join step leaves a single character; the bots appear in the step after it. With both in
  // one step the count of 1 above would fail.
  match.Step();
  const auto characters = match.Characters();
  ASSERT_EQ(characters.size(), 20u);
  lattice::SimFrame frame = match.Frame();
  // A human's character carries a Bot component as well, so IsActive and the state machine agent
  // are what tell a bot apart, not the component's presence.
  EXPECT_FALSE(frame.Get<Bot>(characters[0]).IsActive);
  EXPECT_FALSE(frame.Has<lattice::HFSMAgent>(characters[0]));
  for (size_t n = 1; n < 20; ++n) {
    const Bot& bot = frame.Get<Bot>(characters[n]);
    EXPECT_TRUE(bot.IsActive) << n;
    // The link's index is one higher than the position in the list: character 1 has index 2 and
    // character 19 has index 20.
    EXPECT_EQ(frame.Get<PlayerLink>(characters[n]).Id.Index, int32_t(n + 1));
    EXPECT_FALSE(bot.NickName.View().empty());
    const lattice::HFSMAgent& machine = frame.Get<lattice::HFSMAgent>(characters[n]);
    EXPECT_EQ(machine.Root, lattice::AssetRef::FromPath(BOT_ROOT));
    EXPECT_EQ(lattice::HFSM::CurrentStateName(frame, machine), "START");
  }
  EXPECT_EQ(match.Globals().PlayersJoined, 1);
}

TEST(BotPopulation, ASessionOfOneSlotOrWithoutABotPrototypeHasNoBots) {
  {
    RuntimeConfig config = ShortMatch(1);
    config.MapsToPlay = 1;
    Match tutorial(config, 1);
    tutorial.StartWithHumans(1);
    EXPECT_EQ(tutorial.Characters().size(), 1u);
    // The flag is set although no bot was made, so it must not be read as "there are bots".
    EXPECT_TRUE(tutorial.Globals().BotsCreated);
  }
  {
    RuntimeConfig config = ShortMatch(1);
    config.BotPrototype = {};
    Match match(config);
    match.StartWithHumans(1);
    EXPECT_EQ(match.Characters().size(), 1u);
    // Exactly one line may be logged, so a message repeated in a later step would fail here too.
    ASSERT_EQ(match.log.size(), 1u);
    EXPECT_NE(match.log[0].find("BotPrototype"), std::string::npos);
  }
}

// Names are one draw each from the match's generator, and on an elimination map the running direction
// a second: replaying the draws from the seed gives the same names and directions.
TEST(BotPopulation, NamesAndDirectionsComeFromTheSeededGeneratorInDrawOrder) {
  for (int32_t seed : {5, -123456}) {
    RuntimeConfig config = ShortMatch(0);
    config.Seed = seed;
    config.Map = lattice::AssetRef::FromPath(ELIMINATION);
    Match match(config);
    match.Run(2);
    lattice::RngSession rng = lattice::RngSession::FromSeed(seed);
    lattice::SimFrame frame = match.Frame();
    const auto characters = match.Characters();
    ASSERT_EQ(characters.size(), 20u);
    // Each pass uses up two draws, so the characters must be visited in the order they were
    // filled. One extra draw anywhere earlier shifts the names and directions after it.
    for (lattice::EntityHandle character : characters) {
      const std::string_view name = BotNameGenerator::Names()[static_cast<size_t>(rng.Next(0, 670))];
      // An odd draw runs right and an even one left: 37 gives 1, 36 gives -1. This draw has to
      // follow the name's draw.
      const Fixed direction = rng.Next(0, 100) % 2 == 1 ? Fixed::FromInt(1) : Fixed::FromInt(-1);
      EXPECT_EQ(frame.Get<Bot>(character).NickName.View(), name);
      EXPECT_EQ(frame.Get<Bot>(character).XDirection, direction);
    }
  }
  Match first(ShortMatch(0));
  Match second(ShortMatch(0));
  RuntimeConfig other = ShortMatch(0);
  other.Seed = 6;
  Match third(other);
  for (Match* match : {&first, &second, &third})
    match->Run(2);
  EXPECT_EQ(BotNames(first), BotNames(second));
  EXPECT_NE(BotNames(first), BotNames(third));
}

TEST(BotPopulation, TheNameListHoldsSixHundredSeventyDistinctNamesThatFitTheRecord) {
  const auto& names = BotNameGenerator::Names();
  // The set drops duplicates, so a repeated name lowers the count. The 670 must match the upper
  // bound of the name draw, which is used directly as an index into this list.
  std::set<std::string_view> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), 670u);
  for (std::string_view name : names) {
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 62u) << name;
  }
}

TEST(BotPopulation, OnlyActiveBotsThatAreStillInTheMatchRunTheirMachines) {
  Match match(ShortMatch(1));
  match.StartWithHumans(1);
  const auto characters = match.Characters();
  lattice::SimFrame frame = match.Frame();
  frame.Get<Agent>(characters[3]).SetIsEliminated(true);
  frame.Get<Bot>(characters[4]).IsActive = false;
  // Push.frameCurrent goes up by one each time a bot's machine is updated, which makes it a
  // counter of updates. The frame is fetched again on each call, so the values are current.
  auto counts = [&] {
    std::vector<int32_t> values;
    for (lattice::EntityHandle c : characters)
      values.push_back(match.Frame().Get<Bot>(c).Input.Push.frameCurrent);
    return values;
  };
  const auto before = counts();
  match.Run(3);
  const auto after = counts();
  for (size_t n = 0; n < 20; ++n) {
    // Character 0 is the human, 3 was eliminated and 4 deactivated above. These three must stay at
    // a difference of 0 while the other 17 gain 3 in three ticks.
    const bool runs = n != 0 && n != 3 && n != 4;
    EXPECT_EQ(after[n] - before[n], runs ? 3 : 0) << n;
  }
}

}  // namespace
}  // namespace game::testing
