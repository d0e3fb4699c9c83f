/*
 * Shows simulation frames in an SDL window, or off screen when headless, and holds the caller's
 * loop near 60 ticks a second. Open builds canvas, sprites and painter in that order, as the later
 * ones use the earlier. A caller then repeats PollEvents, Show and Pace, and Show saves the
 * screenshots whose tick has come up. ParseScreenshot turns text into entries of such a
 * tick-to-file map.
 */
#include "client/match/match_viewer.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "client/match/keyboard_input.h"
#include "client/meta/game_settings.h"
#include "spdlog/spdlog.h"

namespace client {

namespace {
// The steady clock does not jump when the system time is changed, which Pace relies on.
long long NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

std::filesystem::path DefaultArtFolder() {
  if (const char* root = std::getenv("LATTICE_CONTENT_ROOT")) return std::filesystem::path(root) / "art";
  std::error_code error;
  for (std::filesystem::path at = std::filesystem::current_path(error); !at.empty(); at = at.parent_path()) {
    if (std::filesystem::is_directory(at / "content" / "art", error)) return at / "content" / "art";
    if (at == at.parent_path()) break;
  }
  return LATTICE_SOURCE_ART;
}

std::unique_ptr<MatchViewer> MatchViewer::Open(const MatchViewerOptions& options, std::string* error) {
  // SDL reads this variable when its video starts, so it is set before the canvas opens. A driver
  // already chosen in the environment is kept.
  if (options.Headless && std::getenv("SDL_VIDEODRIVER") == nullptr)
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::unique_ptr<MatchViewer> viewer(new MatchViewer());
  viewer->options = options;
  viewer->canvas =
      lattice::app::Canvas::Open({options.Title, options.Width, options.Height, options.Headless}, error);
  if (!viewer->canvas) return nullptr;
  // Declared after the canvas, so the textures go before the renderer that made them.
  viewer->sprites = std::make_unique<lattice::app::SpriteRegistry>(viewer->canvas->Renderer());
  viewer->sprites->AddFolder(options.ArtFolder.empty() ? DefaultArtFolder() : options.ArtFolder);
  viewer->painter =
      std::make_unique<lattice::app::SdlPainter>(viewer->canvas->Renderer(), viewer->sprites.get());
  try {
    viewer->renderer.SetCatalogue(GameSettings::Instance().PlayerAnimationSettings);
  } catch (const GameSettingsError& problem) {
    spdlog::warn("match viewer: no character catalogue, characters draw as placeholders: {}", problem.what());
  }
  // Taken last, so loading time does not count as being late on the first Pace.
  viewer->nextTickMicros = NowMicros();
  return viewer;
}

bool MatchViewer::PollEvents() {
  SDL_Event event;
  bool open = true;
  // Drains the whole queue even after a quit, so no event is left waiting for the next call.
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE))
      open = false;
  }
  return open;
}

game::WireInput MatchViewer::KeyboardInput() const {
  return ToWireInput(ReadKeyboard());
}

bool MatchViewer::Show(lattice::SimFrame& frame, std::string* error) {
  MatchRenderOptions render;
  render.LocalSlot = options.LocalSlot;
  render.Banner = banner;
  painter->BeginFrame();
  renderer.Draw(*painter, frame, render);
  canvas->Present();
  // A tick with no screenshot asked for counts as success.
  const auto shot = options.Screenshots.find(frame.Number());
  return shot == options.Screenshots.end() || canvas->SaveScreenshot(shot->second, error);
}

void MatchViewer::Pace() {
  if (options.Headless) return;
  constexpr long long TICK_MICROS = 1000000 / 60;
  // The deadline advances from the last deadline, not from now, so small oversleeps do not add up:
  // due at 16666, then at 33332, even if the first sleep ends at 16900.
  nextTickMicros += TICK_MICROS;
  const long long now = NowMicros();
  if (nextTickMicros > now) {
    std::this_thread::sleep_for(std::chrono::microseconds(nextTickMicros - now));
  } else {
    nextTickMicros = now;  // behind: do not catch up in a burst
  }
}

bool ParseScreenshot(const std::string& text, std::map<int, std::string>& shots, std::string* error) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    *error = "--screenshot takes TICK:FILE.png, got '" + text + "'";
    return false;
  }
  char* end = nullptr;
  const long tick = std::strtol(text.c_str(), &end, 10);
  // The number must run right up to the colon: 120:end.png stores end.png under 120, while
  // 12a:end.png and -1:end.png are refused. Only the first colon splits, so the file name may hold
  // others.
  if (end != text.c_str() + colon || tick < 0) {
    *error = "--screenshot: '" + text.substr(0, colon) + "' is not a tick number";
    return false;
  }
  shots[static_cast<int>(tick)] = text.substr(colon + 1);
  return true;
}

}  // namespace client
