// Build environment settings: named configurations (spreadsheet, bundle identifier, first scene,
// debugging aids), one of which is active. The resource "EnvironmentConfigurations" is written by the
// build from content/environments/ with the active name, the build code and the commit hash.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "framework/data/record_fields.h"
#include "framework/data/singleton.h"

namespace Foundry::Proto {

struct EnvironmentConfiguration {
  std::string Name;
  std::string SheetUrl;          // the spreadsheet (identifier or browser address)
  std::string SheetApiKey;       // the spreadsheet service's key; never logged
  bool FetchLiveData = false;    // development builds load the spreadsheet instead of the shipped copy
  std::string FirstScene;        // opened when start-up ends
  std::string BundleIdentifier;  // ends in "dev" for development builds
  std::string DisplayName;       // the title of the start-up screen
  bool HideDebugLog = false;
  bool HideDebugMenu = false;
  bool HideStartupTitle = false;
  bool EnableTracker = false;  // start the attribution service (built clients only)
  bool EnableEditorFileAnalytics = false;
  bool BuildSymbolsZip = false;
  bool DebugBuild = false;
  bool ConnectProfiler = false;
  bool BuildAddressables = false;     // initialise the downloadable-content system at start-up
  std::string AnalyticsCollectorUrl;  // where analytics events are posted (http or https)

  bool IsDevelopmentBuild() const { return BundleIdentifier.ends_with("dev"); }
  bool IsReleaseBuild() const { return !IsDevelopmentBuild(); }

  static constexpr auto Fields() {
    using E = EnvironmentConfiguration;
    return std::tuple{Field("Name", &E::Name),
                      Field("SheetUrl", &E::SheetUrl),
                      Field("SheetApiKey", &E::SheetApiKey),
                      Field("FetchLiveData", &E::FetchLiveData),
                      Field("FirstScene", &E::FirstScene),
                      Field("BundleIdentifier", &E::BundleIdentifier),
                      Field("DisplayName", &E::DisplayName),
                      Field("HideDebugLog", &E::HideDebugLog),
                      Field("HideDebugMenu", &E::HideDebugMenu),
                      Field("HideStartupTitle", &E::HideStartupTitle),
                      Field("EnableTracker", &E::EnableTracker),
                      Field("EnableEditorFileAnalytics", &E::EnableEditorFileAnalytics),
                      Field("BuildSymbolsZip", &E::BuildSymbolsZip),
                      Field("DebugBuild", &E::DebugBuild),
                      Field("ConnectProfiler", &E::ConnectProfiler),
                      Field("BuildAddressables", &E::BuildAddressables),
                      Field("AnalyticsCollectorUrl", &E::AnalyticsCollectorUrl)};
  }
};

struct EnvironmentConfigurations {
  std::vector<EnvironmentConfiguration> Configurations;
  std::string ActiveConfigurationName;
  int32_t BuildCode = 0;   // shown as the version
  std::string CommitHash;  // the source revision; part of the matchmaking version

  static constexpr auto Fields() {
    using E = EnvironmentConfigurations;
    return std::tuple{Field("Configurations", &E::Configurations),
                      Field("ActiveConfigurationName", &E::ActiveConfigurationName),
                      Field("BuildCode", &E::BuildCode), Field("CommitHash", &E::CommitHash)};
  }
};

class EnvironmentConfigurationManager : public Singleton<EnvironmentConfigurationManager> {
 public:
  static constexpr std::string_view defaultConfigurationName = "develop";
  static constexpr std::string_view RESOURCE_NAME = "EnvironmentConfigurations";

  // The settings, loaded from the resource on first use; null (with the error "No environment
  // configurations" logged) when the resource is missing or broken.
  const EnvironmentConfigurations* Configurations();
  // The active configuration, resolved on first use and then kept (also when there is none): the one
  // named ActiveConfigurationName, else the first named "develop".
  const EnvironmentConfiguration* ActiveConfiguration();
  // The active configuration; throws when there is none, naming what was looked for.
  const EnvironmentConfiguration& RequireActiveConfiguration();
  // The first configuration with that name, else the first named "develop", else null.
  const EnvironmentConfiguration* ResolveConfigurationForBranch(std::string_view branchName);

  // Replaces the settings (tools and tests); the active configuration is resolved again.
  void Use(EnvironmentConfigurations settings);

 private:
  friend class Singleton<EnvironmentConfigurationManager>;
  EnvironmentConfigurationManager() = default;

  std::optional<EnvironmentConfigurations> configurations;
  bool loadAttempted = false;
  const EnvironmentConfiguration* activeConfiguration = nullptr;
  bool activeResolved = false;
};

}  // namespace Foundry::Proto
