/*
 * Checks that decimal text becomes the nearest raw value in steps of 1/65536, with exact halves
 * going away from zero, and that text outside the plain decimal form or the range is refused with
 * an error.
 */
#include "engine/fixed/fixed_parse.h"

#include <gtest/gtest.h>

namespace lattice {
namespace {

TEST(FixedParse, ParsesDecimalsExactly) {
  // For 0.1 the exact value is 6553.6, which rounds to 6554.
  const struct {
    const char* text;
    int64_t raw;
  } cases[] = {
      {"0.1", 6554},
      {"-0.1", -6554},
      {"1", 65536},
      {"+2.5", 163840},
      {".5", 32768},
      {"7.", 458752},
      {"-0", 0},
      {"0.00001", 1},
      {"1.00000762939453125", 65537},  // exactly half a raw unit above 1: rounds away from zero
      {"1.00000762939453124999999999999", 65536},
      {"-1.00000762939453125", -65537},
      {"140737488355327", (int64_t{140737488355327} << 16)},
  };
  for (const auto& c : cases) {
    const FixedParseResult result = ParseFixed(c.text);
    ASSERT_TRUE(result.Ok) << c.text << ": " << result.Error;
    EXPECT_EQ(result.Value.Raw, c.raw) << c.text;
  }
}

TEST(FixedParse, RejectsWhatIsNotAPlainDecimal) {
  // 140737488355328 is 2^47; shifted left by 16 bits it becomes 2^63, one more than a signed
  // 64-bit raw value can hold.
  for (const char* text :
       {"", "-", ".", "abc", "1.2.3", "1e5", " 1", "1 ", "0x10", "140737488355328", "--1"}) {
    const FixedParseResult result = ParseFixed(text);
    EXPECT_FALSE(result.Ok) << text;
    EXPECT_NE(result.Error.find("not a fixed-point number"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace lattice
