/*
 * Joins the debug menu, profiler and log console to the platform and to one shared ImGui context.
 * Create hooks into the platform's events, Update feeds the profiler and menu their frame data,
 * and Paint draws whichever overlays exist. The platform must outlive the overlay, since the
 * destructor still calls it.
 */
#include "framework/services/debug/debug_overlay.h"

#include "engine/app/sdl/sdl_imgui.h"
#include "engine/app/sdl/sdl_platform.h"
#include "framework/services/debug/debug_menu.h"
#include "framework/services/debug/debug_overlay_view.h"
#include "framework/services/debug/hud_profiler.h"
#include "framework/services/debug/log_console.h"

namespace Foundry::Proto {

namespace {

constexpr const char* FONT = "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf";

}  // namespace

std::unique_ptr<DebugOverlay> DebugOverlay::Create(lattice::app::SdlPlatform& platform, std::string* error) {
  std::unique_ptr<DebugOverlay> overlay(new DebugOverlay());
  overlay->platform = &platform;
  // The sizes the overlays ask for: body text, the legend, buttons on small and large screens, the
  // frame time.
  overlay->gui = lattice::app::SdlImGui::Create(platform, FONT, {14, 20, 27, 34, 40}, error);
  if (!overlay->gui) return nullptr;
  lattice::app::SdlImGui* gui = overlay->gui.get();
  // The observer holds a plain pointer to the ImGui object, so it must be removed before that
  // object goes.
  platform.SetEventObserver([gui](const SDL_Event& event) { gui->ProcessEvent(event); });
  return overlay;
}

DebugOverlay::~DebugOverlay() {
  // Runs before the members are destroyed, so no event can reach a destroyed gui.
  if (platform != nullptr) platform->SetEventObserver({});
}

// The result is true while the menu is open or still closing, and false without a menu.
bool DebugOverlay::Update(const lattice::app::InputState& input, const lattice::app::FrameClock& clock,
                          const lattice::app::StageTimers& timers) {
  if (HudProfiler* profiler = HudProfiler::Instance()) profiler->Record(HudProfiler::FromLoopTimers(timers));
  DebugMenu* menu = DebugMenu::Instance();
  return menu != nullptr && menu->Update(input, clock.UnscaledTime());
}

void DebugOverlay::Paint(const lattice::app::InputState& input, float seconds, lattice::app::Vec2 screen) {
  DebugMenu* menu = DebugMenu::Instance();
  HudProfiler* profiler = HudProfiler::Instance();
  const bool menuOpen = menu != nullptr && menu->IsOpen();
  if (!menuOpen && profiler == nullptr && console == nullptr) return;  // nothing to draw: no ImGui frame
  gui->BeginFrame(input, seconds);
  if (profiler != nullptr) DrawProfilerOverlay(*profiler, screen.X, screen.Y);
  if (console != nullptr && !menuOpen) DrawLogConsole(*console, screen.X, screen.Y);
  // A press runs its operation inside this call and may remove the profiler, whose pointer is no
  // longer used by then.
  if (menuOpen) DrawDebugMenu(*menu, screen.X, screen.Y);
  gui->EndFrame();
}

void DebugOverlay::ShowLogConsole(bool shown) {
  if (shown && !console) console = std::make_unique<LogConsole>();
  // Hiding destroys the console with its captured lines; showing it again starts an empty log.
  if (!shown) console.reset();
}

}  // namespace Foundry::Proto
