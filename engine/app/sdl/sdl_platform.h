// SdlPlatform: the app loop's Platform over SDL2: one window with a software renderer (pixels read back on
// every driver, so screenshots work under Xvfb and SDL's offscreen driver), keyboard, mouse, touch and game
// controllers into InputState, resize and rotation, and the background/foreground events phones send.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/app/platform.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace lattice::app {

struct PlatformOptions {
  std::string Title = "Lattice Party";
  int Width = 1280;
  int Height = 720;
  bool Hidden = false;  // no window on screen (headless runs)
  bool Resizable = true;
  bool MouseAsPointer = true;  // the left mouse button acts as a touch (desktops, development)
  Rect SimulatedInsets;        // a notch for development: left, top, right, bottom in X, Y, W, H
};

class SdlPlatform final : public Platform {
 public:
  // Opens SDL's video (and game controller) subsystems and the window; null and the reason when it cannot.
  static std::unique_ptr<SdlPlatform> Open(const PlatformOptions& options, std::string* error);
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  void PollEvents(InputState& input, PlatformEvents& events) override;
  Vec2 ScreenSize() const override;
  Rect SafeArea() const override;
  Painter& BeginPaint(Color background) override;
  void Present() override;
  bool SaveScreenshot(const std::string& path, std::string* error) override;
  void SetTextInput(bool on) override;

  // The painter frames are drawn with (it draws on Renderer()); the platform does not own it.
  void SetPainter(Painter* painter) { activePainter = painter; }
  SDL_Renderer* Renderer() { return renderer; }
  SDL_Window* Window() { return window; }
  void SetSimulatedInsets(Rect insets) { options.SimulatedInsets = insets; }
  // Sees every SDL event before the platform turns it into input (the developer overlay's keyboard).
  void SetEventObserver(std::function<void(const SDL_Event&)> observer) {
    eventObserver = std::move(observer);
  }
  // Resizes the window (tests and tools compose landscape and portrait).
  void Resize(int width, int height);

 private:
  SdlPlatform() = default;
  void OpenControllers();

  PlatformOptions options;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  Painter* activePainter = nullptr;
  std::function<void(const SDL_Event&)> eventObserver;
  int width = 0;
  int height = 0;
};

}  // namespace lattice::app
