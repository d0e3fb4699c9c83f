// The checks of outside text: UTF-8 validity and the JSON nesting bound.
#include <gtest/gtest.h>

#include "engine/text/json_nesting.h"
#include "engine/text/utf8.h"

namespace lattice {
namespace {

// The expected offset is where the broken sequence starts, not the byte that breaks it:
// "x\xE2\x82" gives 1, the position of E2.
TEST(Utf8, AcceptsWellFormedTextAndNamesTheFirstBadByte) {
  struct Case {
    const char* Name;
    std::string Text;
    size_t FirstBad;
  };
  // npos stands for text with no bad byte.
  const size_t ok = std::string_view::npos;
  const Case cases[] = {
      {"ascii and empty", "", ok},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ok},
      {"highest character", "\xF4\x8F\xBF\xBF", ok},
      {"lone continuation", "a\x80", 1},
      {"overlong two bytes", "\xC0\xAF", 0},
      {"overlong three bytes", "\xE0\x80\xAF", 0},
      {"surrogate", "ab\xED\xA0\x80", 2},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"cut short", "x\xE2\x82", 1},
      {"0xFF", "\xFF", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirstInvalidUtf8(c.Text), c.FirstBad) << c.Name;
}

TEST(Utf8, ReplacingInvalidBytesKeepsTheValidText) {
  EXPECT_EQ(ReplaceInvalidUtf8("ok \xC3\xA9"), "ok \xC3\xA9");
  // Each invalid byte gets its own U+FFFD, so the cut-off pair E2 82 becomes two. The literals are
  // split before "b" because it is a hex digit and would otherwise join the \x escape.
  EXPECT_EQ(ReplaceInvalidUtf8("a\xFF"
                               "b\xE2\x82"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(IsValidUtf8(ReplaceInvalidUtf8("\xC0\xAF\xED\xA0\x80")));
}

// The check only tracks nesting and does not need valid JSON: 33 open braces and 32 open brackets
// make 65 levels and fail, though nothing is closed.
TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
  struct Case {
    const char* Name;
    std::string Text;
    bool Accepted;
  };
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  const Case cases[] = {
      {"flat", R"({"a": 1, "b": [1, 2]})", true},
      {"exactly the bound", std::string(64, '[') + std::string(64, ']'), true},
      {"one past the bound", deep, false},
      {"objects count too", std::string(33, '{') + "\"a\": " + std::string(32, '[') + "1", false},
      {"brackets inside a string", "[\"" + std::string(100, '[') + "\"]", true},
      {"escaped quote keeps the string open", "[\"\\\"" + std::string(100, '{') + "\"]", true},
      {"closing brackets do not go below zero", std::string(100, ']') + std::string(64, '['), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!CheckJsonDepth(c.Text).has_value(), c.Accepted) << c.Name;
  // The 65th bracket is the first one too deep, and it sits at byte offset 64.
  EXPECT_EQ(CheckJsonDepth(deep), "JSON nested deeper than 64 levels (byte 64)");
  // The bound is a parameter, so the same text passes when 65 levels are allowed.
  EXPECT_FALSE(CheckJsonDepth(deep, 65).has_value());
}

}  // namespace
}  // namespace lattice
