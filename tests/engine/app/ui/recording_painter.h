// A Painter that draws nothing and records what it was asked to draw. Text measures as monospaced:
// every code point is half the pixel size wide and a line is 1.25 pixel sizes high.
#pragma once

#include <string>
#include <vector>

#include "engine/app/painter.h"
#include "engine/app/ui/text.h"

namespace lattice::app::ui::testing {

class RecordingPainter final : public Painter {
 public:
  struct DrawnText {
    std::string Text;
    Vec2 TopLeft;
    TextStyle Style;
    float Opacity;
  };
  struct DrawnShape {
    Rect Bounds;
    Color Fill;
    float Opacity;
  };

  Vec2 Screen{1920, 1080};
  std::vector<DrawnText> Texts;
  std::vector<DrawnShape> Shapes;
  int Measures = 0;
  int ClipDepth = 0;
  bool Record = true;  // off: draws count nothing (a steady frame's cost is then the tree's own)

  void Clear() {
    Texts.clear();
    Shapes.clear();
  }

  Vec2 ScreenSize() const override { return Screen; }
  void PushClip(const Rect&) override { ++ClipDepth; }
  void PopClip() override { --ClipDepth; }
  void PushOpacity(float opacity) override {
    stack.push_back(current);
    current *= opacity;
  }
  void PopOpacity() override {
    current = stack.back();
    stack.pop_back();
  }
  void FillRect(const Rect& rect, Color color) override { Shape(rect, color); }
  void FillRoundedRect(const Rect& rect, float, Color color) override { Shape(rect, color); }
  void StrokeRoundedRect(const Rect&, float, float, Color) override {}
  void FillCircle(Vec2 center, float radius, Color color) override {
    Shape({center.X - radius, center.Y - radius, 2 * radius, 2 * radius}, color);
  }
  void FillPolygon(std::span<const Vec2>, Color) override {}
  void Line(Vec2, Vec2, float, Color) override {}
  SpriteRef FindSprite(std::string_view) override { return {}; }
  void DrawSprite(SpriteRef, const Rect& destination, const SpriteDraw& how) override {
    Shape(destination, how.Tint);
  }
  Vec2 MeasureText(std::string_view text, const TextStyle& style) override {
    ++Measures;
    return {static_cast<float>(CodePointCount(text)) * style.PixelSize * 0.5f, style.PixelSize * 1.25f};
  }
  void DrawText(std::string_view text, Vec2 topLeft, const TextStyle& style) override {
    if (Record) Texts.push_back({std::string(text), topLeft, style, current});
  }

  std::string AllText() const {
    std::string all;
    for (const auto& t : Texts)
      all += t.Text;
    return all;
  }

 private:
  void Shape(const Rect& rect, Color color) {
    if (Record) Shapes.push_back({rect, color, current});
  }
  float current = 1;
  std::vector<float> stack;
};

}  // namespace lattice::app::ui::testing
