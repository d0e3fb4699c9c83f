/*
 * Brings the game from launch to its first scene, one awaited step after another. The active
 * configuration decides which optional steps run, and the hooks supply what the program around it
 * can do. Two failures do not stop it: analytics that fail to start are logged, and a failed data
 * download gives way to local data. Another standard exception ends the sequence, is logged and
 * shown, and makes the result false.
 */
#include "client/app/startup_sequence.h"

#include <spdlog/spdlog.h>

#include <exception>

#include "client/meta/user_id.h"
#include "framework/data/environment_configuration.h"
#include "framework/data/proto_data_loader.h"
#include "framework/services/analytics/analytics.h"
#include "framework/services/analytics/analytics_provider_beacon.h"
#include "framework/services/analytics/crash_reporter.h"

namespace client {

using Foundry::Proto::AnalyticsProviderBeacon;
using Foundry::Proto::EnvironmentConfiguration;
using Foundry::Proto::EnvironmentConfigurationManager;
using Foundry::Proto::ProtoDataLoader;

void AttributionService::Start() {
  spdlog::info("startup: no attribution service in this build");
}

lattice::Task<void> DownloadableContent::InitializeAsync() {
  spdlog::info("startup: no downloadable content in this build");
  co_return;
}

std::string InstallSource() {
  return "unknown";  // desktop and test builds come from no store
}

namespace {

lattice::Task<void> StartAnalytics() {
  AnalyticsProviderBeacon& beacon = AnalyticsProviderBeacon::Instance();
  beacon.Initialize();
  co_await beacon.WaitForAnalyticsAsync(4000);
  beacon.SetUserId(UserId::Get());
  Foundry::Proto::Analytics::Send(Foundry::Proto::ProtoAnalyticsEvents::AppStart,
                                  Foundry::Proto::AppStartPayload{InstallSource(), "Desktop", UserId::Get()});
  Foundry::Proto::CrashReporter::SendPendingReport();  // what the last run left, if it crashed
}

lattice::Task<void> LoadGameData(const EnvironmentConfiguration& active, lattice::WebRequests* web) {
  ProtoDataLoader& loader = ProtoDataLoader::Instance();
  ProtoDataLoader::Build(active.SheetUrl);
  // Has to be set before LoadAsync, which runs right after it.
  loader.SetWebRequests(web);
  bool live = false;
  try {
    co_await loader.LoadAsync();
    live = true;
  } catch (const std::exception& problem) {
    spdlog::error("{}", problem.what());
  }
  // The local load runs outside the handler's try, so an exception from it travels up and ends
  // start-up.
  if (!live) {
    spdlog::info("Loading proto data from resources");
    loader.LoadLocalData();
  }
}

}  // namespace

lattice::Task<bool> RunStartupSequence(StartupHooks hooks) {
  AttributionService defaultAttribution;
  DownloadableContent defaultAddressables;
  AttributionService& attribution = hooks.Attribution != nullptr ? *hooks.Attribution : defaultAttribution;
  DownloadableContent& addressables =
      hooks.Addressables != nullptr ? *hooks.Addressables : defaultAddressables;
  std::string failure;
  try {
    if (hooks.SetTargetFrameRate) hooks.SetTargetFrameRate(60);
    const EnvironmentConfiguration& active =
        EnvironmentConfigurationManager::Instance().RequireActiveConfiguration();
    if (active.EnableTracker) attribution.Start();
    if (active.BuildAddressables) co_await addressables.InitializeAsync();
    // Comes before StartAnalytics, which reads the id for the beacon and for the start event.
    UserId::Initialize();
    // Its own try block, so the title, the game data and the first scene still follow when
    // analytics throw.
    try {
      co_await StartAnalytics();
    } catch (const std::exception& problem) {
      spdlog::error("startup: analytics did not start: {}", problem.what());
    }
    const auto* settings = EnvironmentConfigurationManager::Instance().Configurations();
    if (hooks.ShowTitle)
      hooks.ShowTitle(active.DisplayName, std::to_string(settings != nullptr ? settings->BuildCode : 0));
    if (!active.HideDebugMenu && hooks.CreateDebugMenu) hooks.CreateDebugMenu();
    // Awaited before the first scene opens, so the scene starts after the data load has finished.
    co_await LoadGameData(active, hooks.Web);
    if (hooks.OpenFirstScene) hooks.OpenFirstScene(active.FirstScene);
    co_return true;
  } catch (const std::exception& problem) {
    // Copies the message, because the exception is gone once the handler ends and the text is used
    // after it.
    failure = problem.what();
  }
  spdlog::error("startup: {}", failure);
  if (hooks.ShowFailure) hooks.ShowFailure("The game could not start", failure);
  co_return false;
}

}  // namespace client
