/*
 * Checks how JsonSerialization writes and reads structs through their Fields tables. Inner and
 * Sample cover nested objects, lists, optional values and renamed keys; the tests go from exact
 * output, through key matching and defaults, to the error messages for text that does not fit.
 */
#include "framework/data/json_serialization.h"

#include <gtest/gtest.h>

namespace Foundry::Proto {
namespace {

struct Inner {
  int32_t Count = 0;
  // The three-argument form gives the member a JSON key of its own, so Count is written as
  // "count".
  static constexpr auto Fields() { return std::tuple{Field("Count", "count", &Inner::Count)}; }
};

struct Sample {
  // A default other than empty, so that a kept default can be told from a value cleared by null.
  std::string Name = "fresh";
  std::optional<std::string> Nick;
  bool Flag = false;
  int64_t Big = 0;
  float Ratio = 0;
  std::vector<int32_t> Numbers;
  std::vector<Inner> Inners;
  Inner Single;
  static constexpr auto Fields() {
    // The order here is the order of the output. The two-argument form uses the given name as the
    // key, while Numbers is stored under "nums".
    return std::tuple{Field("Name", &Sample::Name),     Field("Nick", &Sample::Nick),
                      Field("Flag", &Sample::Flag),     Field("Big", &Sample::Big),
                      Field("Ratio", &Sample::Ratio),   Field("Numbers", "nums", &Sample::Numbers),
                      Field("Inners", &Sample::Inners), Field("Single", &Sample::Single)};
  }
};

TEST(JsonSerialization, WritesEveryFieldInTableOrderWithNulls) {
  Sample sample;
  // Must come out as 0.1: widened to double first, the float would print as 0.10000000149011612.
  sample.Ratio = 0.1f;
  sample.Numbers = {1, -2};
  sample.Inners = {{3}};
  EXPECT_EQ(JsonSerialization::SerializeObject(sample),
            R"({"Name":"fresh","Nick":null,"Flag":false,"Big":0,"Ratio":0.1,"nums":[1,-2],)"
            R"("Inners":[{"count":3}],"Single":{"count":0}})");
  EXPECT_EQ(JsonSerialization::SerializeObject(Inner{4}, Formatting::Indented), "{\n  \"count\": 4\n}");
}

TEST(JsonSerialization, ReadsExactKeysFirstThenIgnoringCaseAndSkipsUnknownKeys) {
  // "NAME" comes first in the text, yet the exact key "Name" has to win. The other keys in the
  // wrong case have no exact rival and are accepted.
  const auto sample = JsonSerialization::DeserializeObject<Sample>(
      R"({"NAME":"upper","Name":"exact","nick":"n","FLAG":true,"extra":{"deep":[1]},"NUMS":[5],)"
      R"("inners":[{"COUNT":7}],"big":9007199254740993})");
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->Name, "exact");
  EXPECT_EQ(sample->Nick, "n");
  EXPECT_TRUE(sample->Flag);
  EXPECT_EQ(sample->Numbers, std::vector<int32_t>{5});
  ASSERT_EQ(sample->Inners.size(), 1u);
  EXPECT_EQ(sample->Inners[0].Count, 7);
  // This is 2^53 + 1, which a double cannot hold, so the check fails if integers pass through
  // floating point on the way in.
  EXPECT_EQ(sample->Big, 9007199254740993);
}

TEST(JsonSerialization, MissingKeysKeepDefaultsAndNullsClear) {
  const auto sample =
      JsonSerialization::DeserializeObject<Sample>(R"({"Nick":null,"nums":null,"Name":null,"Single":null})");
  ASSERT_TRUE(sample);
  // Null empties the string; it does not bring back the default "fresh", which only a missing key
  // leaves in place.
  EXPECT_EQ(sample->Name, "");
  EXPECT_FALSE(sample->Nick.has_value());
  EXPECT_TRUE(sample->Numbers.empty());
  EXPECT_EQ(JsonSerialization::DeserializeObject<Sample>("{}")->Name, "fresh");
  // A null document gives no object at all, unlike "{}", which gives one with its defaults.
  EXPECT_FALSE(JsonSerialization::DeserializeObject<Sample>("null").has_value());
}

TEST(JsonSerialization, TextThatDoesNotFitFailsWithThePath) {
  struct Case {
    const char* text;
    const char* message;
  };
  // 3000000000 is above the int32 limit of 2147483647, and 1.5 is refused instead of being
  // rounded. Errors inside lists name the element, as in Inners[0].
  const Case cases[] = {
      {"{\"Name\": ", "Invalid JSON"},
      {R"({"Flag":"yes"})", "'Flag': expected true or false, found a text"},
      {R"({"inners":[{"count":"3"}]})", "'Inners[0].count': expected an integer"},
      {R"({"nums":[1,3000000000]})", "does not fit"},
      {R"({"nums":[1.5]})", "does not fit"},
      {R"([1,2])", "expected an object, found a list"},
  };
  for (const Case& c : cases) {
    // Only JsonError is caught, so an exception of another type fails the test as well.
    try {
      JsonSerialization::DeserializeObject<Sample>(c.text);
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const JsonError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace Foundry::Proto
