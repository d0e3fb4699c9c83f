/*
 * Checks where ProtoDataLoader gets its data and what happens when a live load fails, then how the
 * active environment configuration is chosen. Loader, data and configuration manager are
 * process-wide instances, so the fixture's Activate sets them up in a fixed order and TearDown
 * resets the loader and the manager. Load runs the asynchronous load to its end on the fixture's
 * scheduler, with requests going to the local sheet service. The results are compared with the
 * shipped data.
 */
#include "framework/data/proto_data_loader.h"

#include <gtest/gtest.h>

#include "engine/app/log_capture.h"
#include "fixture.h"
#include "framework/data/environment_configuration.h"
#include "framework/data/json_serialization.h"

namespace Foundry::Proto {
namespace {

// The sheet address and key are the same in each configuration, so tests differ only in name,
// bundle and the live-data flag.
EnvironmentConfiguration Configuration(std::string name, std::string bundle, bool fetchLiveData) {
  EnvironmentConfiguration configuration;
  configuration.Name = std::move(name);
  configuration.BundleIdentifier = std::move(bundle);
  configuration.FetchLiveData = fetchLiveData;
  configuration.SheetUrl = std::string("https://docs.google.com/spreadsheets/d/") + FIXTURE_ID + "/edit";
  configuration.SheetApiKey = FIXTURE_KEY;
  return configuration;
}

class ProtoDataLoaderTest : public ::testing::Test {
 protected:
  // Installs the configuration first and then recreates the loader, points it at the local service
  // and builds it with the active sheet address. A service that replaces the fixture's own must be
  // in place before this call, because its address is handed over here.
  void Activate(EnvironmentConfiguration configuration) {
    EnvironmentConfigurations settings;
    // Copied before the configuration is moved into the list on the next line.
    settings.ActiveConfigurationName = configuration.Name;
    settings.Configurations.push_back(std::move(configuration));
    EnvironmentConfigurationManager::Instance().Use(settings);
    ProtoDataLoader::Reset();  // the loader copies the key of the active configuration when created
    ProtoDataLoader& loader = ProtoDataLoader::Instance();
    loader.SetWebRequests(&web);
    loader.SetServiceBaseUrl(service->BaseUrl());
    ProtoDataLoader::Build(EnvironmentConfigurationManager::Instance().ActiveConfiguration()->SheetUrl);
  }
  // The loader holds a pointer to web, a member of this fixture, so it is reset before the members
  // are destroyed.
  void TearDown() override {
    ProtoDataLoader::Reset();
    EnvironmentConfigurationManager::Reset();
  }
  // Blocks until the load has finished. A failure inside it is thrown from here, which the failure
  // test relies on.
  void Load() { scheduler.RunUntilDone(ProtoDataLoader::Instance().LoadAsync()); }

  // Reads the shipped file and writes it out again, so that comparisons see the data and not the
  // layout of the file.
  static std::string Shipped() {
    const auto shipped =
        JsonSerialization::DeserializeObject<ProtoData>(*lattice::ReadTextFile(SHIPPED_PROTO_DATA));
    return JsonSerialization::SerializeObject(*shipped);
  }

  std::unique_ptr<SheetsService> service = StartService();
  lattice::Scheduler scheduler;
  // Declared after scheduler, whose address it takes, so it is also destroyed first.
  lattice::WebRequests web{&scheduler};
};

TEST_F(ProtoDataLoaderTest, OnlyDevelopmentBuildsThatAskForItLoadLiveData) {
  struct Case {
    const char* bundle;
    bool fetchLiveData;
    bool live;
  };
  // Live data needs both a development bundle and the flag; each of the first two cases has only
  // one of them.
  const Case cases[] = {
      {"org.game", true, false}, {"org.game.dev", false, false}, {"org.game.dev", true, true}};
  size_t requestsBefore = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bundle) + (c.fetchLiveData ? " live" : " shipped"));
    Activate(Configuration("develop", c.bundle, c.fetchLiveData));
    Load();
    ASSERT_NE(ProtoData::Instance(), nullptr);
    // Both sources hold equal data, so the source shows only in whether the service received new
    // requests. Its list keeps growing over the cases, hence the count taken before each one.
    EXPECT_EQ(service->RequestTargets().size() > requestsBefore, c.live);
    requestsBefore = service->RequestTargets().size();
    // The fixture spreadsheet holds exactly the shipped data.
    EXPECT_EQ(JsonSerialization::SerializeObject(*ProtoData::Instance()), Shipped());
  }
}

TEST_F(ProtoDataLoaderTest, ValidationWarningsAreLoggedAndTheDataIsUsed) {
  SheetsService::Fixture fixture = LoadFixture();
  for (auto& tab : fixture.Tabs) {
    // Values[1] is the header row here. The added title matches no property, which should give a
    // warning and not an error.
    if (tab.Title == "TrophyRoad") tab.Values[1].push_back("Comment");
  }
  service = StartService(fixture);
  Activate(Configuration("develop", "org.game.dev", true));
  lattice::LogCapture log;
  Load();
  EXPECT_TRUE(log.Contains("warning", "TrophyRoad: Header 'Comment' does not map into any property"));
  // The extra column costs no rows: all 14 milestones are still loaded.
  EXPECT_EQ(ProtoData::Instance()->TrophyRoadDatas.size(), 14u);
}

TEST_F(ProtoDataLoaderTest, AFailedLiveLoadLeavesTheDataAsItWas) {
  Activate(Configuration("develop", "org.game.dev", true));
  ProtoDataLoader::Instance().LoadLocalData();
  // Compared by address later on, so even an equal copy put in its place would fail the test.
  const ProtoData* before = ProtoData::Instance();
  const SheetsService::Failure failures[] = {SheetsService::Failure::Http500,
                                             SheetsService::Failure::MalformedJson,
                                             SheetsService::Failure::DuplicateBatchRange};
  for (const auto failure : failures) {
    service->SetFailure(failure);
    EXPECT_ANY_THROW(Load());
    EXPECT_EQ(ProtoData::Instance(), before);
  }
  SheetsService::Fixture broken = LoadFixture();
  // Indices count from zero, so row 2 and column 1 are the cell B3 named in the message.
  broken.Tabs[2].Values[2][1] = "lots";  // MatchRewards B3: MaxTrophyCount
  service = StartService(broken);
  // The new service has its own address. It is set directly because Activate would reset the
  // loader in the middle of the test.
  ProtoDataLoader::Instance().SetServiceBaseUrl(service->BaseUrl());
  try {
    Load();
    ADD_FAILURE() << "the broken sheet loaded";
  } catch (const SheetParseError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Unable to parse sheet MatchRewards cell B3: \"lots\" is not a valid Int32");
  }
  EXPECT_EQ(ProtoData::Instance(), before);
}

TEST(EnvironmentConfigurationManager, ResolvesTheActiveNameElseDevelop) {
  EnvironmentConfigurations settings;
  settings.Configurations = {Configuration("release", "org.game", false),
                             Configuration("develop", "org.game.dev", true),
                             Configuration("feature-x", "org.game.x.dev", true)};
  auto& manager = EnvironmentConfigurationManager::Instance();
  lattice::LogCapture log;
  settings.ActiveConfigurationName = "feature-x";
  manager.Use(settings);
  EXPECT_EQ(manager.ActiveConfiguration()->Name, "feature-x");
  EXPECT_TRUE(log.Contains("info", "Active configuration name feature-x"));
  // An unknown name falls back to the configuration called "develop", and so does the lookup by
  // branch below.
  settings.ActiveConfigurationName = "no-such-branch";
  manager.Use(settings);
  EXPECT_EQ(manager.ActiveConfiguration()->Name, "develop");
  EXPECT_TRUE(manager.ActiveConfiguration()->IsDevelopmentBuild());
  EXPECT_EQ(manager.ResolveConfigurationForBranch("release")->Name, "release");
  EXPECT_TRUE(manager.ResolveConfigurationForBranch("release")->IsReleaseBuild());
  EXPECT_EQ(manager.ResolveConfigurationForBranch("other")->Name, "develop");

  // Removes "develop", the fallback itself. Unknown names now give null, and only
  // RequireActiveConfiguration turns that into an exception.
  settings.Configurations.erase(settings.Configurations.begin() + 1);
  manager.Use(settings);
  EXPECT_EQ(manager.ActiveConfiguration(), nullptr);
  EXPECT_EQ(manager.ResolveConfigurationForBranch("other"), nullptr);
  EXPECT_THROW(manager.RequireActiveConfiguration(), std::runtime_error);
  // These tests do not use the fixture, so they must reset the shared manager themselves or the
  // next test would see their settings.
  EnvironmentConfigurationManager::Reset();
}

TEST(EnvironmentConfigurationManager, TheBuildWritesTheResourceWithItsRevision) {
  auto& manager = EnvironmentConfigurationManager::Instance();
  // Use is not called here, so these are the settings the manager finds by itself: the resource
  // written by the build.
  const EnvironmentConfigurations* settings = manager.Configurations();
  ASSERT_NE(settings, nullptr);
  EXPECT_GT(settings->BuildCode, 0);
  // A full Git commit hash in SHA-1 form has 40 hex digits; a shortened one would fail.
  EXPECT_EQ(settings->CommitHash.size(), 40u);
  ASSERT_NE(manager.ActiveConfiguration(), nullptr);
  EXPECT_NE(manager.ResolveConfigurationForBranch("release"), nullptr);
  EXPECT_TRUE(manager.ResolveConfigurationForBranch("release")->IsReleaseBuild());
  EXPECT_TRUE(manager.ResolveConfigurationForBranch("develop")->IsDevelopmentBuild());
  EnvironmentConfigurationManager::Reset();
}

}  // namespace
}  // namespace Foundry::Proto
