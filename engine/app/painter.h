// Painter: what screens and views draw with. Screen space in pixels, origin top left, y down. The SDL
// backend (engine/app/sdl) implements it; tests may record calls instead. No SDL type appears here.
//
// Sprites are named art (content/art/*.svg, see SpriteRef); the backend rasterises each at the size it
// is drawn and caches the result, so a sprite is sharp at any screen size. A name that has no art draws
// a visible placeholder (and is logged once), never nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "engine/app/geometry.h"

namespace lattice::app {

// A sprite of the registry, found by name once and drawn many times. Index < 0 is "no such sprite":
// drawing it shows the placeholder.
struct SpriteRef {
  int32_t Index = -1;
  Vec2 NaturalSize;  // the art's own size in its units (its SVG view box), for aspect ratios
  constexpr bool Valid() const { return Index >= 0; }
};

enum class FontFace : uint8_t {
  Rounded,  // titles, buttons, names (a rounded bold face)
  Body,     // small text
};

struct TextStyle {
  float PixelSize = 32;  // the font's size in screen pixels
  Color Fill{0x2B, 0x2D, 0x42, 255};
  FontFace Face = FontFace::Rounded;
  float OutlineWidth = 0;  // pixels; 0 for none
  Color Outline{0x2B, 0x2D, 0x42, 255};
  bool Bold = false;  // the face's bold weight (rich text's <b>)
};

struct SpriteDraw {
  Color Tint{255, 255, 255, 255};  // multiplies the art's colours; alpha multiplies its opacity
  bool FlipX = false;
  float RotationDegrees = 0;  // clockwise about the destination's centre
  float FillAmount = 1;       // 0..1: the share of the sprite shown, filling from the left
};

class Painter {
 public:
  virtual ~Painter() = default;

  virtual Vec2 ScreenSize() const = 0;

  // Clipping: drawing outside the innermost pushed rectangle is cut. Pushes nest (intersected).
  virtual void PushClip(const Rect& rect) = 0;
  virtual void PopClip() = 0;

  // A multiplier on the alpha of everything drawn (opacity groups push their opacity). Nests by product.
  virtual void PushOpacity(float opacity) = 0;
  virtual void PopOpacity() = 0;

  virtual void FillRect(const Rect& rect, Color color) = 0;
  virtual void FillRoundedRect(const Rect& rect, float radius, Color color) = 0;
  virtual void StrokeRoundedRect(const Rect& rect, float radius, float width, Color color) = 0;
  virtual void FillCircle(Vec2 center, float radius, Color color) = 0;
  virtual void FillPolygon(std::span<const Vec2> points, Color color) = 0;  // convex, either winding
  virtual void Line(Vec2 from, Vec2 to, float width, Color color) = 0;

  virtual SpriteRef FindSprite(std::string_view name) = 0;
  virtual void DrawSprite(SpriteRef sprite, const Rect& destination, const SpriteDraw& how = {}) = 0;

  // A picture drawn once and kept as a sprite of `name`: the first call runs `paint` on this painter
  // into an offscreen picture of `pixelSize` (ScreenSize() is that size while it runs, clipping and
  // opacity start afresh); later calls give the kept sprite. A painter without offscreen pictures gives
  // an invalid ref and never calls `paint`.
  virtual SpriteRef Picture(std::string_view name, Vec2 pixelSize,
                            const std::function<void(Painter&)>& paint) {
    (void)name, (void)pixelSize, (void)paint;
    return {};
  }

  // Single-line UTF-8 text; `topLeft` is the top left of the line box. Measure gives the line box.
  virtual Vec2 MeasureText(std::string_view text, const TextStyle& style) = 0;
  virtual void DrawText(std::string_view text, Vec2 topLeft, const TextStyle& style) = 0;
};

// A painter that draws and measures nothing: frames before a real one exists, headless tests.
class NullPainter : public Painter {
 public:
  Vec2 ScreenSize() const override { return {}; }
  void PushClip(const Rect&) override {}
  void PopClip() override {}
  void PushOpacity(float) override {}
  void PopOpacity() override {}
  void FillRect(const Rect&, Color) override {}
  void FillRoundedRect(const Rect&, float, Color) override {}
  void StrokeRoundedRect(const Rect&, float, float, Color) override {}
  void FillCircle(Vec2, float, Color) override {}
  void FillPolygon(std::span<const Vec2>, Color) override {}
  void Line(Vec2, Vec2, float, Color) override {}
  SpriteRef FindSprite(std::string_view) override { return {}; }
  void DrawSprite(SpriteRef, const Rect&, const SpriteDraw&) override {}
  Vec2 MeasureText(std::string_view, const TextStyle&) override { return {}; }
  void DrawText(std::string_view, Vec2, const TextStyle&) override {}
};

}  // namespace lattice::app
