/*
 * Runs one ImGui overlay on the platform's SDL window and renderer. Create sets up the context,
 * the fonts and then the two backends. In a frame, BeginFrame passes time and pointer to ImGui and
 * EndFrame draws the result, with frameStarted telling whether a frame is open. Keys, text and the
 * wheel arrive through ProcessEvent, while pointer position and press come from InputState.
 */
#include "engine/app/sdl/sdl_imgui.h"

#include <SDL.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include <filesystem>

#include "backends/imgui_impl_sdl.h"
#include "backends/imgui_impl_sdlrenderer.h"
#include "engine/app/sdl/sdl_platform.h"

namespace lattice::app {

std::unique_ptr<SdlImGui> SdlImGui::Create(SdlPlatform& platform, const std::string& fontFile,
                                           const std::vector<float>& fontSizes, std::string* error) {
  if (ImGui::GetCurrentContext() != nullptr) {
    *error = "an ImGui context exists already (one overlay at a time)";
    return nullptr;
  }
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini beside the game
  io.LogFilename = nullptr;
  std::unique_ptr<SdlImGui> gui(new SdlImGui());
  gui->platform = &platform;
  const bool readable = std::filesystem::exists(fontFile);
  if (!readable) spdlog::warn("debug overlay: no font at {}; ImGui's own font is used", fontFile);
  for (float size : fontSizes) {
    ImFont* font = readable ? io.Fonts->AddFontFromFileTTF(fontFile.c_str(), size) : nullptr;
    // Each size adds one font even when the file fails, so the font at index i keeps matching
    // fontSizes[i].
    if (font == nullptr) {
      ImFontConfig config;
      config.SizePixels = size;
      io.Fonts->AddFontDefault(&config);
    }
  }
  if (!ImGui_ImplSDL2_InitForSDLRenderer(platform.Window()) ||
      !ImGui_ImplSDLRenderer_Init(platform.Renderer())) {
    *error = "ImGui does not start on this renderer";
    ImGui::DestroyContext();
    return nullptr;
  }
  return gui;
}

SdlImGui::~SdlImGui() {
  // ImGui must not be torn down inside an open frame.
  if (frameStarted) ImGui::EndFrame();
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
}

void SdlImGui::ProcessEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEWHEEL:
      ImGui_ImplSDL2_ProcessEvent(&event);
      break;
    default:
      break;
  }
}

void SdlImGui::BeginFrame(const InputState& input, float seconds) {
  ImGui_ImplSDLRenderer_NewFrame();
  // The backends write their own time and mouse values, so they run before the overrides below.
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  if (seconds > 0) io.DeltaTime = seconds;
  // The pointer: the first one (a finger or the mouse), as the game's interface sees it. A tap that
  // went down and up within one frame is held for this frame and let go in the next, so ImGui sees it.
  bool down = false;
  bool any = false;
  for (const Pointer& pointer : input.Pointers()) {
    lastX = pointer.Position.X;
    lastY = pointer.Position.Y;
    down = pointer.Phase != PointerPhase::Ended && pointer.Phase != PointerPhase::Cancelled;
    // A pointer already ended on arrival counts as pressed now. The next frame finds
    // releasePending, lets go at lastX, lastY even with no pointer left, and the frame after that
    // moves the mouse away.
    if (!down && !heldLastFrame && !releasePending) {
      down = true;
      releaseNext = true;
    }
    any = true;
    break;
  }
  const bool releasing = releasePending;
  if (releasePending) {
    down = false;
    releasePending = false;
  }
  if (releaseNext) {
    releasePending = true;
    releaseNext = false;
  }
  io.MousePos = any || releasing ? ImVec2(lastX, lastY) : ImVec2(-FLT_MAX, -FLT_MAX);
  io.MouseDown[0] = down;
  heldLastFrame = down;
  ImGui::NewFrame();
  frameStarted = true;
}

void SdlImGui::EndFrame() {
  // Without a matching BeginFrame there is nothing to render.
  if (!frameStarted) return;
  frameStarted = false;
  ImGui::Render();
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

bool SdlImGui::WantsKeyboard() const {
  return ImGui::GetIO().WantCaptureKeyboard;
}

}  // namespace lattice::app
