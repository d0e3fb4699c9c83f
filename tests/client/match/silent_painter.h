// A painter that draws nothing and measures text as a fixed width per byte: UI tests without a window.
#pragma once

#include "engine/app/painter.h"

namespace client::testing {

class SilentPainter final : public lattice::app::Painter {
 public:
  using Vec2 = lattice::app::Vec2;
  using Rect = lattice::app::Rect;
  using Color = lattice::app::Color;
  Vec2 ScreenSize() const override { return {1920, 1080}; }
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
  lattice::app::SpriteRef FindSprite(std::string_view) override { return {}; }
  void DrawSprite(lattice::app::SpriteRef, const Rect&, const lattice::app::SpriteDraw&) override {}
  Vec2 MeasureText(std::string_view text, const lattice::app::TextStyle& style) override {
    return {static_cast<float>(text.size()) * style.PixelSize * 0.5f, style.PixelSize * 1.2f};
  }
  void DrawText(std::string_view, Vec2, const lattice::app::TextStyle&) override {}
};

}  // namespace client::testing
