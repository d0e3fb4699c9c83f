// Reloader: restarts the client from its start-up scene (after a profile reset, or from the debug menu).
// The reload runs on the main-thread scheduler: it opens the empty scene (every screen and the session
// go), destroys every object marked destroy-on-reload (the debug menu among them), waits one frame, then
// runs the start-up sequence again, which ends in the first scene. A reload asked for while one runs is
// the same reload.
#pragma once

#include <functional>

#include "engine/app/scheduler.h"
#include "engine/app/task.h"

namespace client {

class Reloader {
 public:
  struct Hooks {
    lattice::Scheduler* Scheduler = nullptr;
    std::function<void()> OpenEmptyScene;
    std::function<lattice::Task<void>()> RunStartup;  // the start-up scene again
  };
  // The app's part; without hooks Reload() logs and does nothing.
  static void SetHooks(Hooks hooks);
  static void ClearHooks();
  static void Reload();
  static bool Reloading() { return running; }

 private:
  static lattice::Task<void> Run(Hooks hooks);
  static inline bool running = false;
};

}  // namespace client
