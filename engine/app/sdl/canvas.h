// The client's SDL2 window and a world-space canvas over it: a camera (centre, pixels per unit), filled
// and outlined shapes, lines, text, and PNG screenshots. Works with any SDL video driver, including the
// offscreen and dummy ones and Xvfb, so pictures can be taken on a machine without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/app/geometry.h"

struct SDL_Window;
struct SDL_Renderer;
struct _TTF_Font;

namespace lattice::app {

struct Point {
  float X = 0;
  float Y = 0;
};

struct WindowOptions {
  std::string Title = "Lattice";
  int Width = 1280;
  int Height = 720;
  bool Hidden = false;  // no window on screen (headless rendering)
};

// The world camera: Center is the world point at the middle of the window; +Y points up in the world.
struct Camera {
  Point Center;
  float PixelsPerUnit = 32;
};

class Canvas {
 public:
  // Opens the window and its renderer; nullptr and the reason when SDL cannot.
  static std::unique_ptr<Canvas> Open(const WindowOptions& options, std::string* error);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int Width() const { return width; }
  int Height() const { return height; }
  Camera View;

  void Clear(Color color);
  void Present();

  // World-space drawing.
  Point ToScreen(Point world) const;
  void Line(Point from, Point to, Color color, float thickness = 1);
  void FillPolygon(std::span<const Point> points, Color color);  // convex, any winding
  void OutlinePolygon(std::span<const Point> points, Color color);
  void FillCircle(Point center, float radius, Color color);
  void FillRect(Point center, Point halfExtents, Color color);
  // Text centred on a world point.
  void Label(Point world, const std::string& text, Color color, int size = 14);

  // Screen-space drawing (pixels from the top left).
  void ScreenRect(float x, float y, float w, float h, Color color);
  void ScreenText(float x, float y, const std::string& text, Color color, int size = 16);

  // Writes what was last drawn as a PNG; the reason on failure.
  bool SaveScreenshot(const std::string& path, std::string* error);

  SDL_Renderer* Renderer() { return renderer; }

 private:
  Canvas() = default;
  _TTF_Font* Font(int size);

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  int width = 0;
  int height = 0;
  std::vector<std::pair<int, _TTF_Font*>> fonts;
  bool fontFallbackReported = false;
};

// The font the canvas falls back to: DejaVu Sans Bold, from Debian's fonts-dejavu-core.
inline constexpr const char* DEFAULT_FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The font the canvas draws text with: LATTICE_FONT when set, else DEFAULT_FONT_PATH. A font that
// cannot be loaded logs one line on standard error and the default font is drawn instead.
std::string DefaultFontPath();

}  // namespace lattice::app
