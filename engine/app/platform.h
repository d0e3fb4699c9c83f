// Platform: the operating system as the app loop sees it (window, events, painting, screenshots). The SDL
// backend (engine/app/sdl/sdl_platform.h) implements it; tests may implement it headless.
#pragma once

#include <string>

#include "engine/app/geometry.h"
#include "engine/app/input_state.h"
#include "engine/app/painter.h"

namespace lattice::app {

// What happened to the app itself during the last event poll.
struct PlatformEvents {
  bool QuitRequested = false;     // the window was closed (or the OS asked the app to end)
  bool Resized = false;           // the screen size or orientation changed
  bool WentToBackground = false;  // a phone sent the app away, or the window lost focus for good
  bool CameToForeground = false;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Moves the OS events that arrived since the last call into `input` (the loop has called
  // InputState::BeginFrame) and reports the app's own events.
  virtual void PollEvents(InputState& input, PlatformEvents& events) = 0;

  virtual Vec2 ScreenSize() const = 0;  // pixels
  virtual Rect SafeArea() const = 0;    // pixels; the whole screen on devices without insets

  // Starts a frame's picture (cleared to `background`) and returns what to draw it with.
  virtual Painter& BeginPaint(Color background) = 0;
  virtual void Present() = 0;
  // Writes the last presented picture as a PNG; the reason on failure.
  virtual bool SaveScreenshot(const std::string& path, std::string* error) = 0;

  // The on-screen keyboard / IME: on while a text field is selected.
  virtual void SetTextInput(bool on) = 0;
};

}  // namespace lattice::app
