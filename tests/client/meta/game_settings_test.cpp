/*
 * Checks the game settings as shipped and as parsed from text. The shared instance is read for its
 * character catalogue, first-run maps and match config, and GetRuntimeConfig must hand out copies
 * that leave that config alone. Scene names are resolved against small asset databases built in
 * the test, and FromJson is fed broken texts whose errors must name the problem. The first test
 * calls Reset; the later ones take the shared instance as they find it.
 */
#include "client/meta/game_settings.h"

#include <gtest/gtest.h>

#include "engine/ecs/map_asset.h"

namespace client {
namespace {

TEST(GameSettings, TheShippedCatalogueAndTemplate) {
  // Reset comes before Instance() so that the values below don't depend on what earlier code in
  // this process left in the singleton.
  GameSettings::Reset();
  const GameSettings& settings = GameSettings::Instance();
  ASSERT_GE(settings.PlayerAnimationSettings.size(), 9u);
  EXPECT_EQ(settings.PlayerAnimationSettings[0].Id, "RedBlob");
  EXPECT_EQ(settings.GetName("BlueBlob"), "Blue Blob");
  EXPECT_EQ(settings.GetName("GhostBlob"), "GhostBlob");  // empty display name: the id is shown
  EXPECT_EQ(settings.GetIdleImage("RedBlob"), SpriteRef{"characters/RedBlob/Idle/0"});
  EXPECT_THROW(settings.GetIdleImage("redblob"), std::out_of_range);  // ids compare exactly
  EXPECT_THROW(settings.GetName("Nobody"), std::out_of_range);
  for (const std::string& map : settings.FirstRunMaps())
    EXPECT_FALSE(map.empty());

  const game::RuntimeConfig& config = settings.Config;
  // Raw is the value times 65536, so 393216 is 6, 655360 is 10, 196608 is 3 and 262144 is 4.
  EXPECT_EQ(config.PlayerJoinTimeout.Raw, 393216);
  EXPECT_EQ(config.QualifiedShowingTime.Raw, 655360);
  EXPECT_EQ(config.CountDownTime.Raw, 196608);
  EXPECT_EQ(config.RoundEndDelay.Raw, 262144);
  EXPECT_EQ(config.MapsToPlay, 4);
  EXPECT_EQ(config.BotPrototype, lattice::AssetRef::FromPath("prototypes/Bot"));
  EXPECT_TRUE(config.Map.IsNull());
}

TEST(GameSettings, GetRuntimeConfigGivesIndependentCopies) {
  const GameSettings& settings = GameSettings::Instance();
  auto first = settings.GetRuntimeConfig();
  auto second = settings.GetRuntimeConfig();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  first->Seed = -77;
  first->Map2 = lattice::AssetRef::FromPath("maps/RaceCanyon");
  first->CountDownTime = lattice::Fixed::FromRaw(1);
  EXPECT_EQ(second->Seed, settings.Config.Seed);
  EXPECT_TRUE(second->Map2.IsNull());
  EXPECT_EQ(second->CountDownTime.Raw, 196608);
  EXPECT_EQ(settings.Config.CountDownTime.Raw, 196608);
  // Comparing the serialized bytes also covers serialized fields that are not checked by name
  // above.
  EXPECT_EQ(game::RuntimeConfig::ToByteArray(*second), game::RuntimeConfig::ToByteArray(settings.Config));
}

TEST(GameSettings, FirstRunMapsResolveBySceneName) {
  const GameSettings& settings = GameSettings::Instance();
  lattice::AssetDatabase assets;
  // ASSERT_EQ returns from the lambda only: a refused Add fails the test, but the caller's loop
  // goes on. Add answers with an empty text on success.
  auto addMap = [&](const std::string& path, const std::string& scene) {
    auto map = std::make_unique<lattice::MapAsset>();
    map->SceneName = scene;
    ASSERT_EQ(assets.Add(path, std::move(map)), "");
  };
  // Goes in first although no first-run name asks for it, so resolving by position instead of
  // scene name would give wrong ids.
  addMap("maps/Other", "Other");
  for (const std::string& scene : settings.FirstRunMaps())
    addMap("maps/" + scene, scene);
  const auto ids = settings.FirstRunMapIds(assets);
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(ids[i], lattice::AssetRef::FromPath("maps/" + settings.FirstRunMaps()[i]));
  }
  EXPECT_TRUE(FindMapByScene(assets, "Missing").IsNull());

  // Only the first map is present here. The lookup has to throw as a whole rather than hand back
  // null ids for the rest.
  lattice::AssetDatabase partial;
  auto map = std::make_unique<lattice::MapAsset>();
  map->SceneName = settings.firstRunMap1;
  partial.Add("maps/first", std::move(map));
  EXPECT_THROW(settings.FirstRunMapIds(partial), GameSettingsError);
}

TEST(GameSettings, BrokenSettingsAreRefusedWithTheProblem) {
  const std::string maps = R"("firstRunMap1":"A","firstRunMap2":"B","firstRunMap3":"C","firstRunMap4":"D",)";
  const std::string one = R"("PlayerAnimationSettings":[{"Id":"RedBlob"}])";
  struct Case {
    std::string text;
    const char* message;
  };
  // Fixed-point fields are given as text such as "0.1", so the bare number 3.5 is refused just
  // like the malformed "3,5".
  const Case cases[] = {
      {"{" + maps + R"("PlayerAnimationSettings":[]})", "catalogue is empty"},
      {"{" + maps + R"("PlayerAnimationSettings":[{"Id":"A"},{"Id":"A"}]})", "listed twice"},
      {"{" + maps + R"("PlayerAnimationSettings":[{"Id":"A","IdleFrames":0}]})", "at least one frame"},
      {R"({"firstRunMap1":"A",)" + one + "}", "first-run maps"},
      {"{" + maps + one + R"(,"Config":{"CountDown":"3"}})", "Config.CountDown: not a field"},
      {"{" + maps + one + R"(,"Config":{"CountDownTime":3.5}})",
       "Config.CountDownTime: expected a decimal text"},
      {"{" + maps + one + R"(,"Config":{"CountDownTime":"3,5"}})", "Config.CountDownTime"},
      {"{" + maps + one + R"(,"Config":{"MapsToPlay":300}})", "Config.MapsToPlay: out of range"},
      {"{" + maps + one + R"(,"PlayerAnimationSettings":7})", "Game settings: JSON error"},
      {"[1]", "Game settings: JSON error"},
  };
  for (const Case& c : cases) {
    try {
      GameSettings::FromJson(c.text);
      // ADD_FAILURE records the failure without leaving the loop, so the remaining cases still
      // run.
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const GameSettingsError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
  auto minimal = GameSettings::FromJson("{" + maps + one + R"(,"Config":{"Seed":-5,"CountDownTime":"0.1"}})");
  EXPECT_EQ(minimal->Config.Seed, -5);
  // 0.1 * 65536 is 6553.6, which is stored rounded as 6554.
  EXPECT_EQ(minimal->Config.CountDownTime.Raw, 6554);
  EXPECT_EQ(minimal->Config.MapShowingTime.Raw, 393216);  // missing keys keep the defaults
}

}  // namespace
}  // namespace client
