/*
 * Draws shapes, lines and text on an SDL software renderer, in world units or in screen pixels.
 * World-space calls pass their points through ToScreen, which reads the public View at the moment
 * of the call, so a camera change affects only what is drawn after it. Circles and rectangles
 * become point lists for FillPolygon, outlines become Line calls, and Label places its text and
 * then hands over to ScreenText. A frame runs from Clear through the drawing calls to Present.
 * Fonts are opened at first use and kept per size until the canvas is destroyed.
 */
#include "engine/app/sdl/canvas.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lattice::app {

// A variable that is set but empty counts as unset.
std::string DefaultFontPath() {
  if (const char* custom = std::getenv("LATTICE_FONT"); custom != nullptr && *custom != '\0') return custom;
  return DEFAULT_FONT_PATH;
}

// SDL video and SDL_ttf are started only when they are not running yet, so a canvas can open in a
// process that already uses them. Every failure writes its reason to error, which must not be
// null. An early return after the canvas exists destroys it half built, which is why the
// destructor checks its pointers.
std::unique_ptr<Canvas> Canvas::Open(const WindowOptions& options, std::string* error) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  if (TTF_WasInit() == 0 && TTF_Init() != 0) {
    *error = std::string("SDL_ttf: ") + TTF_GetError();
    return nullptr;
  }
  std::unique_ptr<Canvas> canvas(new Canvas());
  const Uint32 flags = options.Hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  canvas->window = SDL_CreateWindow(options.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    options.Width, options.Height, flags);
  if (canvas->window == nullptr) {
    *error = std::string("window: ") + SDL_GetError();
    return nullptr;
  }
  // A software renderer reads back pixels reliably on every driver (screenshots under Xvfb or offscreen).
  canvas->renderer = SDL_CreateRenderer(canvas->window, -1, SDL_RENDERER_SOFTWARE);
  if (canvas->renderer == nullptr) {
    *error = std::string("renderer: ") + SDL_GetError();
    return nullptr;
  }
  // SDL's default is no blending; with this mode, a colour's alpha makes lines and fills
  // translucent.
  SDL_SetRenderDrawBlendMode(canvas->renderer, SDL_BLENDMODE_BLEND);
  canvas->width = options.Width;
  canvas->height = options.Height;
  return canvas;
}

// The renderer goes before the window it draws to. Fonts are closed here too, so SDL_ttf must
// still be running when a canvas is destroyed.
Canvas::~Canvas() {
  for (auto& [size, font] : fonts)
    TTF_CloseFont(font);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
}

void Canvas::Clear(Color c) {
  SDL_SetRenderDrawColor(renderer, c.R, c.G, c.B, c.A);
  SDL_RenderClear(renderer);
}

void Canvas::Present() {
  SDL_RenderPresent(renderer);
}

Point Canvas::ToScreen(Point world) const {
  // Y is subtracted because screen rows grow downwards. With a 1280 by 720 window, the camera at
  // the origin and 32 pixels per unit, world (1, 2) lands at 640 + 32 = 672 and 360 - 64 = 296.
  return {(world.X - View.Center.X) * View.PixelsPerUnit + static_cast<float>(width) / 2,
          static_cast<float>(height) / 2 - (world.Y - View.Center.Y) * View.PixelsPerUnit};
}

void Canvas::Line(Point from, Point to, Color c, float thickness) {
  const Point a = ToScreen(from), b = ToScreen(to);
  SDL_SetRenderDrawColor(renderer, c.R, c.G, c.B, c.A);
  const int passes = std::max(1, static_cast<int>(thickness));
  for (int i = 0; i < passes; ++i) {
    // Centres the passes on the line: thickness 3 gives offsets -1, 0 and 1, and thickness 2 gives
    // -0.5 and 0.5. A thickness below 1 still draws one pass.
    const float offset = static_cast<float>(i) - static_cast<float>(passes - 1) / 2;
    SDL_RenderDrawLineF(renderer, a.X, a.Y + offset, b.X, b.Y + offset);
  }
}

void Canvas::FillPolygon(std::span<const Point> points, Color c) {
  if (points.size() < 3) return;
  std::vector<SDL_Vertex> vertices;
  const SDL_Color color{c.R, c.G, c.B, c.A};
  const Point first = ToScreen(points[0]);
  // Builds a triangle fan around the first point, so n points give n - 2 triangles: a square
  // becomes (0, 1, 2) and (0, 2, 3). The fan covers the right area only for convex shapes.
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const Point b = ToScreen(points[i]), d = ToScreen(points[i + 1]);
    vertices.push_back({{first.X, first.Y}, color, {0, 0}});
    vertices.push_back({{b.X, b.Y}, color, {0, 0}});
    vertices.push_back({{d.X, d.Y}, color, {0, 0}});
  }
  SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
}

void Canvas::OutlinePolygon(std::span<const Point> points, Color c) {
  // The modulo joins the last point back to the first; with no points the loop never runs.
  for (size_t i = 0; i < points.size(); ++i)
    Line(points[i], points[(i + 1) % points.size()], c);
}

void Canvas::FillCircle(Point center, float radius, Color c) {
  constexpr int SEGMENTS = 24;
  std::vector<Point> points;
  for (int i = 0; i < SEGMENTS; ++i) {
    // Each step is a 24th of a full turn, 15 degrees, so the fan in FillPolygon gets 22 triangles.
    const float angle = static_cast<float>(i) * 6.2831853f / SEGMENTS;
    points.push_back({center.X + radius * std::cos(angle), center.Y + radius * std::sin(angle)});
  }
  FillPolygon(points, c);
}

void Canvas::FillRect(Point center, Point half, Color c) {
  const Point corners[4] = {{center.X - half.X, center.Y - half.Y},
                            {center.X + half.X, center.Y - half.Y},
                            {center.X + half.X, center.Y + half.Y},
                            {center.X - half.X, center.Y + half.Y}};
  FillPolygon(corners, c);
}

// The font path is looked up only when a size is not cached, so a later change of LATTICE_FONT
// affects new sizes only. The fallback font is cached under the same size as the wanted one would
// be. A failure is not cached: the next call tries again, and callers draw nothing on nullptr.
_TTF_Font* Canvas::Font(int size) {
  for (auto& [fontSize, font] : fonts) {
    if (fontSize == size) return font;
  }
  const std::string path = DefaultFontPath();
  TTF_Font* font = TTF_OpenFont(path.c_str(), size);
  if (font == nullptr && path != DEFAULT_FONT_PATH) {
    if (!fontFallbackReported) {
      std::fprintf(stderr, "font %s cannot be loaded (%s): drawing text with %s\n", path.c_str(),
                   TTF_GetError(), DEFAULT_FONT_PATH);
      fontFallbackReported = true;
    }
    font = TTF_OpenFont(DEFAULT_FONT_PATH, size);
  }
  if (font != nullptr) fonts.emplace_back(size, font);
  return font;
}

void Canvas::ScreenText(float x, float y, const std::string& text, Color c, int size) {
  if (text.empty()) return;
  TTF_Font* font = Font(size);
  if (font == nullptr) return;
  // The text is rendered and uploaded anew on each call; only the font is cached.
  SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{c.R, c.G, c.B, c.A});
  if (surface == nullptr) return;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  const SDL_FRect target{x, y, static_cast<float>(surface->w), static_cast<float>(surface->h)};
  SDL_RenderCopyF(renderer, texture, nullptr, &target);
  SDL_DestroyTexture(texture);
  SDL_FreeSurface(surface);
}

void Canvas::Label(Point world, const std::string& text, Color c, int size) {
  TTF_Font* font = Font(size);
  if (font == nullptr || text.empty()) return;
  int w = 0, h = 0;
  TTF_SizeUTF8(font, text.c_str(), &w, &h);
  const Point at = ToScreen(world);
  // Moves from the centre to the top left corner: text of 100 by 20 pixels centred at (640, 360)
  // starts at (590, 350).
  ScreenText(at.X - static_cast<float>(w) / 2, at.Y - static_cast<float>(h) / 2, text, c, size);
}

void Canvas::ScreenRect(float x, float y, float w, float h, Color c) {
  SDL_SetRenderDrawColor(renderer, c.R, c.G, c.B, c.A);
  const SDL_FRect rect{x, y, w, h};
  SDL_RenderFillRectF(renderer, &rect);
}

bool Canvas::SaveScreenshot(const std::string& path, std::string* error) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) {
    *error = SDL_GetError();
    return false;
  }
  // The format asked for must match the surface's, since the pixels are written straight into its
  // memory, row by row at its pitch.
  const bool read =
      SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0;
  const bool saved = read && IMG_SavePNG(surface, path.c_str()) == 0;
  if (!saved) *error = read ? std::string("cannot write ") + path + ": " + IMG_GetError() : SDL_GetError();
  SDL_FreeSurface(surface);
  return saved;
}

}  // namespace lattice::app
