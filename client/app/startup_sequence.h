// The start-up sequence of the client, run once by the start-up scene (ProtoLoader) on the main-thread
// scheduler: environment, outside services, user id, analytics, title, debug menu, game data (live, or
// the shipped copy when the live load fails), then the first scene.
//
// An analytics failure is logged and start-up goes on (analytics must never keep the game from
// opening). Any other failure ends the sequence with the error logged and handed to ShowFailure, so the
// player sees what went wrong instead of a frozen picture.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/app/scheduler.h"
#include "engine/app/task.h"
#include "engine/app/web_requests.h"

namespace client {

// The attribution service; this build has none, so the default only logs.
class AttributionService {
 public:
  virtual ~AttributionService() = default;
  virtual void Start();
};

// The downloadable-content system; this build has none, so the default only logs.
class DownloadableContent {
 public:
  virtual ~DownloadableContent() = default;
  virtual lattice::Task<void> InitializeAsync();
};

struct StartupHooks {
  lattice::Scheduler* Scheduler = nullptr;
  lattice::WebRequests* Web = nullptr;
  AttributionService* Attribution = nullptr;    // null: the logging default
  DownloadableContent* Addressables = nullptr;  // null: the logging default
  std::function<void(int fps)> SetTargetFrameRate;
  std::function<void(std::string_view title, std::string_view version)> ShowTitle;
  std::function<void()> CreateDebugMenu;
  std::function<void(std::string_view firstScene)> OpenFirstScene;
  std::function<void(std::string_view title, std::string_view message)> ShowFailure;
};

// True when the first scene was opened.
lattice::Task<bool> RunStartupSequence(StartupHooks hooks);

// The install source reported with the app start: the installing store, "unknown" without one.
std::string InstallSource();

}  // namespace client
