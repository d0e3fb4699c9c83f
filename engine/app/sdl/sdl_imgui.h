// SdlImGui: Dear ImGui on the app's SDL window, for the developer overlays. Debian's imgui library brings
// the SDL2 platform backend; its SDL_Renderer backend ships as source in the package's examples, which
// this library compiles. Keys and typed text reach ImGui through the platform's event observer; the
// pointer comes from InputState (touches and the mouse alike, and what tests inject), so a finger can
// press a button.
//
// One context at a time: the overlay that makes it owns it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/app/input_state.h"

union SDL_Event;

namespace lattice::app {

class SdlPlatform;

class SdlImGui {
 public:
  // Loads the font file at every size given (a missing file falls back to ImGui's own font, logged);
  // null and the reason when ImGui cannot start on the renderer.
  static std::unique_ptr<SdlImGui> Create(SdlPlatform& platform, const std::string& fontFile,
                                          const std::vector<float>& fontSizes, std::string* error);
  ~SdlImGui();
  SdlImGui(const SdlImGui&) = delete;
  SdlImGui& operator=(const SdlImGui&) = delete;

  // Keyboard, text and wheel events (the pointer comes from InputState).
  void ProcessEvent(const SDL_Event& event);
  // Starts an ImGui frame; `seconds` is the unscaled time since the last.
  void BeginFrame(const InputState& input, float seconds);
  // Renders the frame's draw lists on the window's renderer.
  void EndFrame();
  bool WantsKeyboard() const;

 private:
  SdlImGui() = default;
  SdlPlatform* platform = nullptr;
  bool frameStarted = false;
  bool heldLastFrame = false;
  bool releaseNext = false;     // a tap of one frame: held now,
  bool releasePending = false;  // let go in the next frame
  float lastX = 0, lastY = 0;   // the pointer's last position, pixels
};

}  // namespace lattice::app
