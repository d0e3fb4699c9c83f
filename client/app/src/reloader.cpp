/*
 * Restarts the game from its start-up scene: Reload spawns one coroutine that opens an empty
 * scene, destroys the marked objects and runs start-up again, while `running` turns further
 * requests away.
 */
#include "client/app/reloader.h"

#include <spdlog/spdlog.h>

#include <optional>

#include "framework/data/singleton.h"

namespace client {

namespace {

std::optional<Reloader::Hooks>& Installed() {
  static std::optional<Reloader::Hooks> hooks;
  return hooks;
}

}  // namespace

void Reloader::SetHooks(Hooks hooks) {
  Installed() = std::move(hooks);
}

void Reloader::ClearHooks() {
  Installed().reset();
}

void Reloader::Reload() {
  if (running) return;
  const auto& hooks = Installed();
  if (!hooks || hooks->Scheduler == nullptr) {
    spdlog::warn("reload: nothing to reload in this program");
    return;
  }
  spdlog::info("reload: back to the start-up scene");
  running = true;
  hooks->Scheduler->Spawn(Run(*hooks));
}

// Takes the hooks by value, so ClearHooks during a reload cannot pull them from under the
// suspended coroutine.
lattice::Task<void> Reloader::Run(Hooks hooks) {
  // Clears the flag on the way out, also when a hook throws.
  struct Done {
    ~Done() { running = false; }
  } done;
  if (hooks.OpenEmptyScene) hooks.OpenEmptyScene();
  co_await hooks.Scheduler->NextFrame();
  Foundry::Proto::DontDestroyOnLoad::DestroyMarkedObjects();
  co_await hooks.Scheduler->NextFrame();
  if (hooks.RunStartup) co_await hooks.RunStartup();
}

}  // namespace client
