// The parsers of outside JSON (content files, the game data and the stored profile, lattice-wire's
// input) and the player record peers send, against mutated samples: nothing crashes or overflows the
// stack (run under the sanitizers), failures are one-line messages, and what a record decodes to can
// be written as JSON and encoded again. scripts/soak-fuzz runs it long.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "client/meta/player_model.h"
#include "engine/support/fuzz.h"
#include "framework/data/json_serialization.h"
#include "framework/data/proto_data.h"
#include "simulation/model/runtime_config.h"
#include "tools/content/json_document.h"
#include "tools/lattice-wire/wire_json.h"

namespace {

std::string SourceFile(const std::string& path) {
  const char* root = std::getenv("LATTICE_SOURCE_DIR");
  std::ifstream in(std::string(root != nullptr ? root : ".") + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool OneLine(const std::string& message) {
  return !message.empty() && message.find('\n') == std::string::npos;
}

struct JsonParser {
  const char* Name;
  std::string Sample;
  // Parses the text; the failure message, or empty when the text was taken.
  std::function<std::string(const std::string&)> Parse;
};

template <typename T>
std::string Deserialize(const std::string& text) {
  try {
    Foundry::Proto::JsonSerialization::DeserializeObject<T>(text);
    return {};
  } catch (const Foundry::Proto::JsonError& error) {
    return error.what();
  }
}

std::vector<JsonParser> Parsers() {
  const auto content = [](const std::string& text) { return content::ParseJson(text).Error; };
  const auto wire = [](const char* record) {
    return [record](const std::string& text) { return wire::EncodeJson(record, text).Text; };
  };
  return {
      {"content map", SourceFile("content/maps/RaceMeadow.json"), content},
      {"content settings", SourceFile("content/settings/GameSettings.json"), content},
      {"game data", SourceFile("content/ProtoData.json"), Deserialize<Foundry::Proto::ProtoData>},
      {"profile",
       R"({"TutorialDone":false,"Trophies":-3,"SelectedCharacter":"RedBlob","UnlockedCharacters":["RedBlob"],)"
       R"("UnlockedMaps":["adsf"],"CollectedTrophyRoadMilestones":[10],"PlayerName":"Ann"})",
       Deserialize<client::PlayerModel>},
      {"wire runtime-player", R"({"EntityPrototype": 7, "NickName": "J\u00fcrgen", "SkinId": null})",
       wire("runtime-player")},
      {"wire runtime-config", R"({"Seed": -1, "Map": 12, "MapsToPlay": 4, "IsTutorial": true})",
       wire("runtime-config")},
  };
}

TEST(OutsideInputFuzz, JsonParsersRefuseMutationsWithOneLine) {
  std::mt19937_64 random(20261225);
  for (const JsonParser& parser : Parsers()) {
    SCOPED_TRACE(parser.Name);
    ASSERT_FALSE(parser.Sample.empty());
    ASSERT_EQ(parser.Parse(parser.Sample), "");
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_TRUE(OneLine(parser.Parse(deep)));
    for (int i = 0; i < lattice::fuzz::Iterations(400); ++i) {
      std::string text = parser.Sample;
      lattice::fuzz::MutateJson(text, random);
      const std::string error = parser.Parse(text);  // must not crash; either answer is fine
      if (!error.empty()) {
        EXPECT_TRUE(OneLine(error)) << error;
      }
    }
  }
}

TEST(OutsideInputFuzz, APlayerRecordDecodesToTextThatWritesAndEncodesAgain) {
  std::mt19937_64 random(20261226);
  game::RuntimePlayer sample;
  sample.EntityPrototype = lattice::AssetRef{7};
  sample.NickName = "J\xC3\xBCrgen \xF0\x9F\x98\x80";
  sample.SkinId = "RedBlob";
  const std::vector<uint8_t> bytes = game::RuntimePlayer::ToByteArray(sample);
  ASSERT_FALSE(bytes.empty());
  int decoded = 0;
  for (int i = 0; i < lattice::fuzz::Iterations(20000); ++i) {
    std::vector<uint8_t> packet = bytes;
    lattice::fuzz::Mutate(packet, random);
    const auto player = game::RuntimePlayer::FromByteArray(packet);
    const wire::Result shown = wire::DecodeBytes("runtime-player", packet);
    ASSERT_EQ(player != nullptr, shown.Ok) << shown.Text;
    if (player == nullptr) {
      EXPECT_TRUE(OneLine(shown.Text));
      continue;
    }
    ++decoded;
    std::string error;
    EXPECT_FALSE(game::RuntimePlayer::ToByteArray(*player, &error).empty()) << error;
    EXPECT_TRUE(nlohmann::json::accept(shown.Text)) << shown.Text;
  }
  EXPECT_GT(decoded, 0);  // the mutations reach the decoded side too
}

}  // namespace
