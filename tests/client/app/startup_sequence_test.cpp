/*
 * Runs the start-up sequence to its end against a local sheet service and records what its hooks
 * were called with. Activate installs a configuration and has to come before Run, which fills the
 * hooks and drives the scheduler. The configuration, the loaded data, the beacon and the current
 * preferences are shared by the whole process, so SetUp and TearDown put them in place and clear
 * them around each test.
 */
#include "client/app/startup_sequence.h"

#include <gtest/gtest.h>

#include "engine/app/log_capture.h"
#include "engine/app/preference_store.h"
#include "engine/app/text_resources.h"
#include "framework/data/environment_configuration.h"
#include "framework/data/proto_data_loader.h"
#include "framework/services/analytics/analytics_provider_beacon.h"
#include "tools/sheets-service/sheets_service.h"

namespace client {
namespace {

using namespace Foundry::Proto;

constexpr const char* SHEET_ID = "1LatticePlayGameData_test-sheet";

// Runs the sequence against the stand-in spreadsheet service with the configuration given.
class StartupSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // If the fixture file cannot be read, the service gets an empty JSON object instead.
    service = std::make_unique<SheetsService>(
        SheetsService::Fixture::FromJson(lattice::ReadTextFile(SHEETS_FIXTURE).value_or("{}")));
    ASSERT_TRUE(service->Start());
    lattice::PreferenceStore::SetCurrent(preferences.get());
    // The beacon gets an empty configuration, so it has no collector. The first test relies on
    // this to show that start-up goes on without one.
    AnalyticsProviderBeacon::Instance().Configure({}, &web, &scheduler);
  }
  void TearDown() override {
    AnalyticsProviderBeacon::Reset();
    ProtoDataLoader::Reset();
    EnvironmentConfigurationManager::Reset();
    // The store belongs to the fixture and dies with it, so the shared pointer to it is cleared
    // first.
    lattice::PreferenceStore::SetCurrent(nullptr);
  }
  static EnvironmentConfiguration Configuration(std::string bundle, bool fetchLiveData) {
    EnvironmentConfiguration configuration;
    configuration.Name = "test";
    configuration.BundleIdentifier = std::move(bundle);
    configuration.FetchLiveData = fetchLiveData;
    configuration.SheetUrl = SHEET_ID;
    configuration.SheetApiKey = "test-api-key";
    configuration.FirstScene = "MainMenu";
    configuration.DisplayName = "Lattice Test";
    return configuration;
  }
  // With nullopt the settings carry a build code but no configuration, which is the failing case
  // of the last test.
  void Activate(std::optional<EnvironmentConfiguration> configuration) {
    EnvironmentConfigurations settings;
    settings.BuildCode = 258;
    if (configuration) {
      // The name is copied before the next line moves the configuration away.
      settings.ActiveConfigurationName = configuration->Name;
      settings.Configurations.push_back(std::move(*configuration));
    }
    EnvironmentConfigurationManager::Instance().Use(settings);
    // The reset comes first, because the address has to be given to the new loader and would be
    // lost with the old one.
    ProtoDataLoader::Reset();
    ProtoDataLoader::Instance().SetServiceBaseUrl(service->BaseUrl());
  }
  bool Run() {
    StartupHooks hooks;
    hooks.Scheduler = &scheduler;
    hooks.Web = &web;
    hooks.ShowTitle = [this](std::string_view title, std::string_view version) {
      shownTitle = std::string(title) + " " + std::string(version);
    };
    hooks.CreateDebugMenu = [this] { ++debugMenus; };
    hooks.OpenFirstScene = [this](std::string_view scene) { openedScene = scene; };
    hooks.ShowFailure = [this](std::string_view title, std::string_view message) {
      failure = std::string(title) + ": " + std::string(message);
    };
    // The hooks capture this, which is fine because the sequence ends before Run returns. The
    // result is false when start-up failed.
    return scheduler.RunUntilDone(RunStartupSequence(std::move(hooks)));
  }

  std::unique_ptr<SheetsService> service;
  std::unique_ptr<lattice::PreferenceStore> preferences = lattice::PreferenceStore::InMemory();
  // Declared before the web requests, which point to it: members are built in order and destroyed
  // in reverse, so the scheduler outlives them.
  lattice::Scheduler scheduler;
  lattice::WebRequests web{&scheduler};
  std::string shownTitle;
  int debugMenus = 0;
  std::string openedScene;
  std::string failure;
};

TEST_F(StartupSequenceTest, AFailingSheetServiceFallsBackToTheShippedDataAndOpensTheFirstScene) {
  lattice::LogCapture log;
  service->SetFailure(SheetsService::Failure::Http500);
  Activate(Configuration("org.lattice.play.dev", true));
  ASSERT_TRUE(Run());
  EXPECT_EQ(openedScene, "MainMenu");
  EXPECT_EQ(shownTitle, "Lattice Test 258");
  EXPECT_EQ(debugMenus, 1);
  EXPECT_TRUE(log.Contains("error", "500"));
  EXPECT_TRUE(log.Contains("info", "Loading proto data from resources"));
  ASSERT_NE(ProtoDataLoader::Instance().Data(), nullptr);
  // The service was really asked, so the shipped data came in after a failed answer and not
  // because the fetch was skipped.
  EXPECT_FALSE(service->RequestTargets().empty());
  // The beacon had no collector: logged, and start-up went on.
  EXPECT_TRUE(log.Contains("error", "Could not resolve all Beacon dependencies"));
  EXPECT_TRUE(failure.empty());
}

TEST_F(StartupSequenceTest, TheReleaseConfigurationNeverContactsTheSheetService) {
  // FetchLiveData is on, as in the first test, so that flag is not what keeps the service from
  // being asked.
  EnvironmentConfiguration release = Configuration("org.lattice.play", true);
  release.HideDebugMenu = true;
  Activate(release);
  ASSERT_TRUE(Run());
  EXPECT_EQ(openedScene, "MainMenu");
  EXPECT_EQ(debugMenus, 0);
  EXPECT_TRUE(service->RequestTargets().empty());
}

TEST_F(StartupSequenceTest, AFailureOutsideTheDataStepIsShownAndOpensNothing) {
  lattice::LogCapture log;
  Activate(std::nullopt);  // no configuration at all
  EXPECT_FALSE(Run());
  EXPECT_TRUE(openedScene.empty());
  // The fixture joins title and message with a colon, so this checks the title and leaves the
  // message open.
  EXPECT_TRUE(failure.starts_with("The game could not start: ")) << failure;
  EXPECT_TRUE(log.Contains("error", "startup: "));
}

}  // namespace
}  // namespace client
