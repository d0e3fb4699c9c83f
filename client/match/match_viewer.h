// A window that shows a running match: draws each frame, reads the keyboard for the local slot, takes
// screenshots at given ticks and paces the loop at 60 ticks per second (unless headless). The caller
// owns the session loop; RunMatchWindow is the loop for a local session.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "client/match/match_renderer.h"
#include "engine/app/sdl/canvas.h"
#include "engine/app/sdl/sdl_painter.h"
#include "engine/app/sdl/sprite_registry.h"
#include "simulation/model/input.h"

namespace client {

struct MatchViewerOptions {
  std::string Title = "Lattice Party";
  int Width = 1280;
  int Height = 720;
  int LocalSlot = 0;
  bool Headless = false;                   // no window on screen (SDL's offscreen driver); no pacing
  std::map<int, std::string> Screenshots;  // tick -> PNG file
  std::filesystem::path ArtFolder;         // the SVG art (empty: DefaultArtFolder())
};

// The art of the content this program runs: $LATTICE_CONTENT_ROOT/art, else content/art in the working
// directory or above it, else the source checkout's.
std::filesystem::path DefaultArtFolder();

class MatchViewer {
 public:
  // Opens the window; null and the reason when SDL cannot.
  static std::unique_ptr<MatchViewer> Open(const MatchViewerOptions& options, std::string* error);

  // Handles the window's events; false once the person closed it or pressed Escape.
  bool PollEvents();
  // The keyboard as the local slot's input.
  game::WireInput KeyboardInput() const;
  // Draws the frame, takes a due screenshot; false and the reason when a screenshot cannot be written.
  bool Show(lattice::SimFrame& frame, std::string* error);
  // A line shown large over every picture from now on (the match's outcome); empty for none.
  void SetBanner(std::string text) { banner = std::move(text); }
  // Waits for the next tick's time (no wait when headless or behind).
  void Pace();
  bool Headless() const { return options.Headless; }
  // Whether this tick needs drawing: every tick in a window, only the screenshot ticks headless.
  bool WantsFrame(int32_t tick) const { return !options.Headless || options.Screenshots.count(tick) != 0; }

 private:
  MatchViewer() = default;
  MatchViewerOptions options;
  std::unique_ptr<lattice::app::Canvas> canvas;
  std::unique_ptr<lattice::app::SpriteRegistry> sprites;
  std::unique_ptr<lattice::app::SdlPainter> painter;
  MatchRenderer renderer;
  long long nextTickMicros = 0;
  std::string banner;
};

// Parses "TICK:FILE.png" into the map; false with the reason when it does not read.
bool ParseScreenshot(const std::string& text, std::map<int, std::string>& shots, std::string* error);

}  // namespace client
