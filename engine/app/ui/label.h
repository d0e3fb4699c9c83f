// Label: UTF-8 text with rich-text tags (text.h), alignment, wrapping or shrink-to-fit, and an outline.
// The text style's PixelSize is in reference units here; it is scaled to the screen when painted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/app/painter.h"
#include "engine/app/ui/layout.h"
#include "engine/app/ui/node.h"
#include "engine/app/ui/text.h"

namespace lattice::app::ui {

enum class TextOverflow : uint8_t {
  Overflow,     // one line per '\n', drawn past the rectangle if long
  Wrap,         // broken at spaces to the rectangle's width
  ShrinkToFit,  // wrapped, and made smaller (down to MinSize) until it fits the rectangle
};

class Label : public Node {
 public:
  explicit Label(std::string name = "Label", std::string_view text = {});

  void SetText(std::string_view text);  // rich text; no allocation when it equals the current text
  const std::string& Text() const { return markup; }
  const std::string& PlainText() const { return rich.Plain; }
  std::string_view DisplayText() const override { return rich.Plain; }

  void SetStyle(const TextStyle& style);  // PixelSize in reference units
  const TextStyle& Style() const { return style; }
  void SetFontSize(float referenceSize);
  void SetColor(Color color);
  Color GetColor() const { return style.Fill; }
  void SetOutline(float width, Color color);
  void SetAlignment(Alignment alignment);
  void SetOverflow(TextOverflow overflow);
  void SetMinFontSize(float referenceSize);  // ShrinkToFit's floor (the theme's MinText by default)
  void SetLineSpacing(float factor);         // line height as a share of the font size (1.15)

  Vec2 MeasurePreferred(Painter& painter) override;
  Vec2 MeasureMin(Painter& painter) override;
  void Paint(Painter& painter) override;

  float FittedFontSize() const { return fittedSize; }  // after ShrinkToFit, reference units

 private:
  struct Piece {  // a styled run on one line
    size_t Begin, End;
    float X;  // reference units from the line's left
    float Width;
    uint16_t Run;
  };
  struct Line {
    size_t FirstPiece, PieceEnd;
    float Width;
  };
  void Reflow(Painter& painter, float width, float fontSize);
  TextStyle RunStyle(const TextRun& run, float fontSize, float pixelsPerUnit) const;
  float LineHeight(float fontSize) const { return fontSize * lineSpacing; }

  std::string markup;
  RichText rich;
  TextStyle style;
  Alignment alignment = Alignment::Center;
  TextOverflow overflow = TextOverflow::Overflow;
  float minFontSize = 28;
  float lineSpacing = 1.15f;
  // The flowed lines, kept until text, style or width changes.
  std::vector<Piece> pieces;
  std::vector<Line> lines;
  float flowWidth = -1;
  float flowFontSize = -1;
  float fittedSize = 0;
  bool flowDirty = true;
};

}  // namespace lattice::app::ui
