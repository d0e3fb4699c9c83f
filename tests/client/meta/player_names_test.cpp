/*
 * Covers what a player may be called: the word filter, the name generator, the checks on a typed
 * name and its trimming. The filter is built from a short text where a test needs known words, and
 * taken from the content list where real data matters. Check and GenerateName both receive a
 * filter, so the tests choose which words are blocked.
 */
#include "client/meta/player_names.h"

#include <gtest/gtest.h>

#include <set>

namespace client {
namespace {

// Built once and shared by the tests. The # line and the blank lines are not words, which leaves
// the two entries that Size() reports.
const ProfanityFilter& Filter() {
  static const ProfanityFilter filter = ProfanityFilter::FromText("# test list\nshit\nbastard\n\n");
  return filter;
}

// Spaces and punctuation are passed over, repeated letters count once and look-alike signs stand
// for letters, so 4 reads as a. The match may start anywhere in the joined text, but its letters
// must follow each other: the r in "shirt" breaks it.
TEST(ProfanityFilterTest, SeesThroughCaseSpacingRepeatsAndSwaps) {
  struct Case {
    const char* text;
    bool blocked;
  } const cases[] = {
      {"shit", true},        {"SHIT", true},          {"s h i t", true},
      {"sh1t", true},        {"$h!t", true},          {"shiiiit", true},
      {"Holy_Sh.it!", true}, {"b4st4rd", true},       {"Bast ard Blob", true},
      {"shirt", false},      {"Sitting Bull", false}, {"Zany Blob", false},
      {"", false},           {"Schön", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Filter().ContainsBadWord(c.text), c.blocked) << c.text;
  EXPECT_EQ(Filter().Size(), 2u);
}

TEST(ProfanityFilterTest, TheContentListLoadsAndBlocksNoRandomName) {
  const ProfanityFilter& content = ProfanityFilter::Default();
  EXPECT_GT(content.Size(), 20u);
  EXPECT_TRUE(content.ContainsBadWord("F u C k"));
  // Tries all 70 * 27 = 1890 combinations, so a new list entry that would block a generated name
  // is caught here.
  for (std::string_view adjective : PlayerNames::FunnyAdjectives())
    for (std::string_view shape : PlayerNames::Shapes()) {
      const std::string name = std::string(adjective) + " " + std::string(shape);
      EXPECT_FALSE(content.ContainsBadWord(name)) << name;
    }
}

TEST(PlayerNamesTest, TheWordListsHaveTheirEntries) {
  EXPECT_EQ(PlayerNames::FunnyAdjectives().size(), 70u);
  EXPECT_EQ(PlayerNames::Shapes().size(), 27u);
  EXPECT_EQ(PlayerNames::FunnyAdjectives()[69], "Unreal");
  EXPECT_EQ(PlayerNames::Shapes()[9], "Rectangular Prism");
}

TEST(PlayerNamesTest, TheDiceNeverRepeatsTheFieldOrOffersABlockedWord) {
  // A list that blocks every "Blob" name shows the dice skips listed words.
  const ProfanityFilter noBlobs = ProfanityFilter::FromText("blob\n");
  // A fixed seed gives the same draws on each run.
  std::mt19937 random(7);
  std::string field = "Zany Cube";
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string next = PlayerNames::GenerateName(random, field, noBlobs);
    ASSERT_NE(next, field);
    ASSERT_FALSE(noBlobs.ContainsBadWord(next)) << next;
    seen.insert(next);
    // The result becomes the current field, so each draw is compared with the one just before it;
    // older names may come back.
    field = next;
  }
  EXPECT_GT(seen.size(), 500u);  // drawn across the lists, not from a few
}

// Emptiness is tested first, then whitespace, then the filter. The accepted "  Bob  " shows that
// outer spaces are no failure, since Normalize removes them.
TEST(PlayerNamesTest, ChecksStopAtTheFirstFailureWithItsMessage) {
  struct Case {
    const char* name;
    const char* message;  // null: accepted
  } const cases[] = {
      {"", "Name cannot be empty!"},
      {"   ", "Name cannot be only whitespace!"},
      {"\t\xC2\xA0 \xE3\x80\x80", "Name cannot be only whitespace!"},  // no-break and ideographic spaces
      {"  sh1t  ", "Profanity detected! Bad words not allowed!"},
      {"  Bob  ", nullptr},
      {"Zany Blob", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> message = PlayerNames::Check(c.name, Filter());
    if (c.message == nullptr) {
      EXPECT_FALSE(message.has_value()) << c.name;
    } else {
      EXPECT_EQ(message, c.message) << c.name;
    }
  }
}

// Trim, cut, trim again. 27 letters, two spaces and "tail" are cut to 28 code points, which leaves
// one space at the end for the second trim. Cutting before the first trim would reduce 30 spaces
// and an emoji to nothing.
TEST(PlayerNamesTest, NamesAreTrimmedAndCutToTwentyEightCodePoints) {
  struct Case {
    std::string name, stored;
  } const cases[] = {
      {"  Bob  ", "Bob"},
      {std::string(40, 'x'), std::string(28, 'x')},
      {"  " + std::string(27, 'a') + "  tail",
       std::string(27, 'a')},  // the cut leaves a space: trimmed again
      {"\xC3\xA9" + std::string(30, 'e'), "\xC3\xA9" + std::string(27, 'e')},  // é counts as one
      {std::string(30, ' ') + "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlayerNames::Normalize(c.name), c.stored) << c.name;
  std::string emoji;
  for (int i = 0; i < 30; ++i)
    emoji += "\xF0\x9F\x98\x80";
  // Each emoji takes 4 bytes, so 28 of them make 112.
  EXPECT_EQ(PlayerNames::Normalize(emoji).size(), 28u * 4);  // never cut inside a code point
}

}  // namespace
}  // namespace client
