/*
 * Turns JSON into the bytes of a named record and back, and checks both directions and the
 * refusals. One Result type serves both: Bytes holds what was encoded, while Text holds the
 * decoded JSON or, when Ok is false, the error.
 */
#include "tools/lattice-wire/wire_json.h"

#include <gtest/gtest.h>

namespace wire {
namespace {

TEST(LatticeWire, RuntimeConfigRoundTripsThroughJsonWithDefaultsForMissingKeys) {
  // The Map value is 2^64 - 1, which a detour through a double would round up to 2^64.
  const Result encoded =
      EncodeJson("runtime-config", R"({"Seed": -5, "IsTutorial": true, "Map": 18446744073709551615})");
  ASSERT_TRUE(encoded.Ok) << encoded.Text;
  EXPECT_EQ(encoded.Bytes.size(), 102u);
  const Result decoded = DecodeBytes("runtime-config", encoded.Bytes);
  ASSERT_TRUE(decoded.Ok) << decoded.Text;
  EXPECT_NE(decoded.Text.find(R"("Seed":-5)"), std::string::npos) << decoded.Text;
  EXPECT_NE(decoded.Text.find(R"("PlayersOutRound1":5)"), std::string::npos)
      << "missing keys take the defaults";
  EXPECT_NE(decoded.Text.find(R"("Map":18446744073709551615)"), std::string::npos);
  // Decode output encodes again to the same bytes.
  const Result again = EncodeJson("runtime-config", decoded.Text);
  ASSERT_TRUE(again.Ok);
  EXPECT_EQ(again.Bytes, encoded.Bytes);
}

TEST(LatticeWire, PlayerTextsAndInputButtons) {
  const Result player =
      EncodeJson("runtime-player", R"({"EntityPrototype": 3, "NickName": "Zoë", "SkinId": null})");
  ASSERT_TRUE(player.Ok) << player.Text;
  // The whole text is compared, so key order counts too. A null text stays null, and the missing
  // IsAi comes back as false.
  EXPECT_EQ(DecodeBytes("runtime-player", player.Bytes).Text,
            R"({"EntityPrototype":3,"NickName":"Zoë","SkinId":null,"IsAi":false})");
  const Result input = EncodeJson("input", R"({"EncodedMovementDirection": 135, "Jump": true})");
  ASSERT_TRUE(input.Ok);
  // 135 is 0x87, the first byte; Jump alone sets the second to 02.
  EXPECT_EQ(ToHex(input.Bytes), "8702");
}

// 2147483648 is one more than a signed 32-bit integer holds. Each error is matched by a fragment,
// so the wording around it may change.
TEST(LatticeWire, RefusesWhatItCannotEncodeOrDecode) {
  const struct {
    const char* record;
    const char* json;
    const char* error;
  } bad[] = {
      {"runtime-config", "{\"Sed\": 1}", "unknown key \"Sed\""},
      {"runtime-config", "{\"Seed\": 2147483648}", "'Seed' is out of range"},
      {"runtime-config", "{\"MapsToPlay\": -1}", "'MapsToPlay' is out of range"},
      {"runtime-config", "{\"Seed\": 1.5}", "'Seed' must be an integer"},
      {"runtime-config", "{\"IsTutorial\": 1}", "must be true or false"},
      {"runtime-player", "{\"NickName\": 5}", "must be a string or null"},
      {"runtime-config", "{\"Seed\": ", "bad JSON"},
      {"input", "[]", "expected an object"},
  };
  for (const auto& c : bad) {
    const Result result = EncodeJson(c.record, c.json);
    EXPECT_FALSE(result.Ok) << c.json;
    EXPECT_NE(result.Text.find(c.error), std::string::npos) << c.json << " -> " << result.Text;
  }
  // One byte short of the 102 that a runtime-config took above.
  EXPECT_NE(DecodeBytes("runtime-config", std::vector<uint8_t>(101)).Text.find("cannot decode"),
            std::string::npos);
  std::string error;
  EXPECT_FALSE(FromHex("abc", &error));
  // "abc" fails for its odd number of digits; "zz" has an even number, but they are not hex.
  EXPECT_FALSE(FromHex("zz", &error));
  EXPECT_NE(error.find("bad hex"), std::string::npos);
  EXPECT_EQ(*FromHex("0aFF", &error), (std::vector<uint8_t>{0x0A, 0xFF}));
}

}  // namespace
}  // namespace wire
