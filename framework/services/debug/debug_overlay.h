// DebugOverlay: the developer layer over the game on the SDL window. The app hands it the input first
// every frame (Update: the debug menu's gestures and keys, the profiler's sample of the last frame's
// stage timers) and lets it paint last, after the interface (Paint: the menu, the profiler overlay and
// the log console, through Dear ImGui). The menu itself is DebugMenu::Instance() (made by start-up, so a
// reload makes a new one); the profiler is HudProfiler::Instance().
#pragma once

#include <memory>
#include <string>

#include "engine/app/app_loop.h"
#include "engine/app/frame_clock.h"
#include "engine/app/geometry.h"
#include "engine/app/input_state.h"

namespace lattice::app {
class SdlImGui;
class SdlPlatform;
}  // namespace lattice::app

namespace Foundry::Proto {

class LogConsole;

class DebugOverlay {
 public:
  // Null and the reason when ImGui cannot start on the window.
  static std::unique_ptr<DebugOverlay> Create(lattice::app::SdlPlatform& platform, std::string* error);
  ~DebugOverlay();
  DebugOverlay(const DebugOverlay&) = delete;
  DebugOverlay& operator=(const DebugOverlay&) = delete;

  // Before the game reads this frame's input. True while the debug menu is open or closing: the game
  // then ignores the keys and touches of the frame (its interface dispatch is off already).
  bool Update(const lattice::app::InputState& input, const lattice::app::FrameClock& clock,
              const lattice::app::StageTimers& timers);
  // After the interface is painted.
  void Paint(const lattice::app::InputState& input, float seconds, lattice::app::Vec2 screen);

  // The on-screen log console (development builds, unless the environment hides it).
  void ShowLogConsole(bool shown);
  LogConsole* Console() { return console.get(); }

 private:
  DebugOverlay() = default;
  lattice::app::SdlPlatform* platform = nullptr;
  std::unique_ptr<lattice::app::SdlImGui> gui;
  std::unique_ptr<LogConsole> console;
};

}  // namespace Foundry::Proto
