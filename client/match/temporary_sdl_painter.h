// TemporarySdlPainter: a stand-in Painter over an SDL_Renderer so the match viewer draws its art before
// engine/app/sdl's SdlPainter exists. It is temporary: when SdlPainter lands, the viewer uses that and
// this file goes. Shapes are SDL geometry (no anti-aliasing), sprites come from a SpriteRegistry, text is
// SDL_ttf with a cache of rendered lines so a steady frame renders no text.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/painter.h"
#include "engine/app/sdl/sprite_registry.h"

struct _TTF_Font;

namespace client {

class TemporarySdlPainter final : public lattice::app::Painter {
 public:
  TemporarySdlPainter(SDL_Renderer* renderer, lattice::app::SpriteRegistry& sprites);
  ~TemporarySdlPainter() override;
  TemporarySdlPainter(const TemporarySdlPainter&) = delete;
  TemporarySdlPainter& operator=(const TemporarySdlPainter&) = delete;

  // Ages the text cache; lines not drawn for a while are dropped.
  void BeginFrame();

  lattice::app::Vec2 ScreenSize() const override;
  void PushClip(const lattice::app::Rect& rect) override;
  void PopClip() override;
  void PushOpacity(float opacity) override;
  void PopOpacity() override;
  void FillRect(const lattice::app::Rect& rect, lattice::app::Color color) override;
  void FillRoundedRect(const lattice::app::Rect& rect, float radius, lattice::app::Color color) override;
  void StrokeRoundedRect(const lattice::app::Rect& rect, float radius, float width,
                         lattice::app::Color color) override;
  void FillCircle(lattice::app::Vec2 center, float radius, lattice::app::Color color) override;
  void FillPolygon(std::span<const lattice::app::Vec2> points, lattice::app::Color color) override;
  void Line(lattice::app::Vec2 from, lattice::app::Vec2 to, float width, lattice::app::Color color) override;
  lattice::app::SpriteRef FindSprite(std::string_view name) override;
  void DrawSprite(lattice::app::SpriteRef sprite, const lattice::app::Rect& destination,
                  const lattice::app::SpriteDraw& how) override;
  lattice::app::Vec2 MeasureText(std::string_view text, const lattice::app::TextStyle& style) override;
  void DrawText(std::string_view text, lattice::app::Vec2 topLeft,
                const lattice::app::TextStyle& style) override;

 private:
  struct Font {
    lattice::app::FontFace Face;
    int PixelSize;
    int Outline;
    _TTF_Font* Handle;
  };
  struct TextLine {
    std::string Text;
    lattice::app::TextStyle Style;
    SDL_Texture* Texture = nullptr;
    int Width = 0;
    int Height = 0;
    int Padding = 0;  // the outline's width around the glyphs
    int64_t LastUsed = 0;
  };

  SDL_Color Shaded(lattice::app::Color color) const;
  _TTF_Font* FontFor(lattice::app::FontFace face, int pixelSize, int outline);
  const TextLine* CachedLine(std::string_view text, const lattice::app::TextStyle& style);
  void FillFan(std::span<const lattice::app::Vec2> points, lattice::app::Color color);
  void RoundedOutline(const lattice::app::Rect& rect, float radius,
                      std::vector<lattice::app::Vec2>& out) const;

  SDL_Renderer* renderer;
  lattice::app::SpriteRegistry& sprites;
  std::vector<SDL_Rect> clips;
  std::vector<float> opacities;
  float opacity = 1;
  std::vector<SDL_Vertex> vertices;
  std::vector<lattice::app::Vec2> outline, inner;
  std::vector<Font> fonts;
  std::vector<TextLine> lines;
  int64_t frame = 0;
};

}  // namespace client
