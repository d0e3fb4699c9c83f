// SdlPainter: the Painter over an SDL_Renderer. Polygons and lines are drawn as triangle geometry
// (anti-aliased edges by a one-pixel alpha fringe); circles and rounded rectangles at whole pixels from
// cached anti-aliased discs (corners) and plain fills; text with SDL2_ttf: Quicksand Bold for
// FontFace::Rounded and DejaVu Sans for FontFace::Body, outlines with TTF_SetFontOutline. Rendered text is
// cached as textures by (text, face, size, colour, outline) and measured widths by (text, face, size), so
// steady frames neither render nor shape text again nor allocate; entries unused for a while are evicted at
// BeginFrame. Sprites come from the SpriteRegistry; a sprite it cannot give is drawn as the placeholder (a
// magenta and white checker with a dark outline).
#pragma once

#include <memory>
#include <string>

#include "engine/app/painter.h"

struct SDL_Renderer;

namespace lattice::app {

class SpriteRegistry;

// Where the two faces are looked for (LATTICE_FONT_ROUNDED / LATTICE_FONT_BODY override them).
std::string RoundedFontPath();
std::string BodyFontPath();

class SdlPainter final : public Painter {
 public:
  // `sprites` may be null (every sprite is then the placeholder).
  SdlPainter(SDL_Renderer* renderer, SpriteRegistry* sprites);
  ~SdlPainter() override;
  SdlPainter(const SdlPainter&) = delete;
  SdlPainter& operator=(const SdlPainter&) = delete;

  // Call once per frame before drawing: reads the output size and ages the text cache.
  void BeginFrame();
  size_t CachedTextCount() const;

  Vec2 ScreenSize() const override;
  void PushClip(const Rect& rect) override;
  void PopClip() override;
  void PushOpacity(float opacity) override;
  void PopOpacity() override;
  void FillRect(const Rect& rect, Color color) override;
  void FillRoundedRect(const Rect& rect, float radius, Color color) override;
  void StrokeRoundedRect(const Rect& rect, float radius, float width, Color color) override;
  void FillCircle(Vec2 center, float radius, Color color) override;
  void FillPolygon(std::span<const Vec2> points, Color color) override;
  void Line(Vec2 from, Vec2 to, float width, Color color) override;
  SpriteRef FindSprite(std::string_view name) override;
  void DrawSprite(SpriteRef sprite, const Rect& destination, const SpriteDraw& how = {}) override;
  SpriteRef Picture(std::string_view name, Vec2 pixelSize,
                    const std::function<void(Painter&)>& paint) override;
  Vec2 MeasureText(std::string_view text, const TextStyle& style) override;
  void DrawText(std::string_view text, Vec2 topLeft, const TextStyle& style) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// Writes the renderer's current picture as a PNG; false and the reason on failure.
bool SaveRendererScreenshot(SDL_Renderer* renderer, const std::string& path, std::string* error);

}  // namespace lattice::app
