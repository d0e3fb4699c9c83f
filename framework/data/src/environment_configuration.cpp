/*
 * Loads the environment configurations from a resource and picks one by name, falling back to the
 * default name. Lookups go through Configurations(), which keeps the loaded settings; the active
 * choice is cached separately. Returned pointers point into those settings, so none may be kept
 * across a call to Use().
 */
#include "framework/data/environment_configuration.h"

#include <spdlog/spdlog.h>

#include "framework/data/json_serialization.h"

namespace Foundry::Proto {

namespace {
const EnvironmentConfiguration* Named(const EnvironmentConfigurations& settings, std::string_view name) {
  for (const auto& configuration : settings.Configurations) {
    if (configuration.Name == name) return &configuration;
  }
  return nullptr;
}
}  // namespace

const EnvironmentConfigurations* EnvironmentConfigurationManager::Configurations() {
  if (!configurations && !loadAttempted) {
    // Set before the load, so a failed one is not retried: later calls log the error and return
    // null until Use() supplies settings.
    loadAttempted = true;
    try {
      configurations =
          JsonSerialization::DeserializeObjectFromResources<EnvironmentConfigurations>(RESOURCE_NAME);
    } catch (const JsonError& error) {
      spdlog::error("Environment configurations: {}", error.what());
    }
  }
  if (!configurations) {
    spdlog::error("No environment configurations");
    return nullptr;
  }
  return &*configurations;
}

const EnvironmentConfiguration* EnvironmentConfigurationManager::ActiveConfiguration() {
  if (activeResolved) return activeConfiguration;
  // Set before the lookup, so a null result is cached too.
  activeResolved = true;
  const EnvironmentConfigurations* settings = Configurations();
  if (settings == nullptr) return nullptr;
  spdlog::info("Active configuration name {}", settings->ActiveConfigurationName);
  activeConfiguration = Named(*settings, settings->ActiveConfigurationName);
  if (activeConfiguration == nullptr) activeConfiguration = Named(*settings, defaultConfigurationName);
  return activeConfiguration;
}

const EnvironmentConfiguration& EnvironmentConfigurationManager::RequireActiveConfiguration() {
  if (const EnvironmentConfiguration* active = ActiveConfiguration()) return *active;
  // The wanted name is empty in the message when no settings were loaded.
  const std::string wanted = configurations ? configurations->ActiveConfigurationName : std::string();
  throw std::runtime_error("No environment configuration named \"" + wanted + "\" or \"" +
                           std::string(defaultConfigurationName) + "\"");
}

const EnvironmentConfiguration* EnvironmentConfigurationManager::ResolveConfigurationForBranch(
    std::string_view branchName) {
  const EnvironmentConfigurations* settings = Configurations();
  if (settings == nullptr) return nullptr;
  // The branch name takes the place of the configured active name here, and the cached active
  // choice is neither read nor changed.
  if (const EnvironmentConfiguration* named = Named(*settings, branchName)) return named;
  return Named(*settings, defaultConfigurationName);
}

void EnvironmentConfigurationManager::Use(EnvironmentConfigurations settings) {
  configurations = std::move(settings);
  loadAttempted = true;
  // The cached choice points into the settings just replaced, so the next ActiveConfiguration()
  // call must resolve it again.
  activeResolved = false;
  activeConfiguration = nullptr;
}

}  // namespace Foundry::Proto
