/*
 * Turns marked-up text into positioned pieces and draws them. SetText parses the markup into plain
 * text and style runs, Reflow breaks that text into lines of pieces that each lie in one run, and
 * Paint places the lines by the alignment. Flowing is done in reference units and scaled only when
 * drawing, so line breaks do not depend on the screen scale. The flow is cached together with its
 * width and font size, and flowDirty forces a new one.
 */
#include "engine/app/ui/label.h"

#include <algorithm>
#include <cmath>

#include "engine/app/ui/theme.h"

namespace lattice::app::ui {

namespace {
// Relies on the enumerators running row by row, three to a row: value 5 is column 2 and row 1,
// which gives 1.0 across and 0.5 down.
float AlignFractionX(Alignment a) {
  return static_cast<float>(static_cast<int>(a) % 3) * 0.5f;
}
float AlignFractionY(Alignment a) {
  return static_cast<float>(static_cast<int>(a) / 3) * 0.5f;
}
}  // namespace

Label::Label(std::string labelName, std::string_view text) : Node(std::move(labelName)) {
  const Theme& theme = CurrentTheme();
  style = {theme.BodyText, theme.Text, FontFace::Rounded, 0, Theme::Darker(theme.Text)};
  minFontSize = theme.MinText;
  pieces.reserve(8);
  lines.reserve(2);
  SetText(text);
}

void Label::SetText(std::string_view text) {
  if (text == markup) return;
  markup.assign(text);
  ParseRichText(markup, rich);
  flowDirty = true;
  MarkLayoutDirty();
}

void Label::SetStyle(const TextStyle& value) {
  style = value;
  flowDirty = true;
  MarkLayoutDirty();
}

void Label::SetFontSize(float referenceSize) {
  if (style.PixelSize == referenceSize) return;
  style.PixelSize = referenceSize;
  flowDirty = true;
  MarkLayoutDirty();
}

// No new flow is needed, because the colour is read when the pieces are drawn and does not affect
// line breaks.
void Label::SetColor(Color color) {
  style.Fill = color;
}

void Label::SetOutline(float width, Color color) {
  style.OutlineWidth = width;
  style.Outline = color;
}

void Label::SetAlignment(Alignment value) {
  alignment = value;
}

void Label::SetOverflow(TextOverflow value) {
  if (overflow == value) return;
  overflow = value;
  flowDirty = true;
  MarkLayoutDirty();
}

void Label::SetMinFontSize(float referenceSize) {
  minFontSize = referenceSize;
  flowDirty = true;
}

void Label::SetLineSpacing(float factor) {
  lineSpacing = factor;
  flowDirty = true;
  MarkLayoutDirty();
}

// Measuring passes a pixelsPerUnit of 1 to stay in reference units, and painting passes the screen
// scale.
TextStyle Label::RunStyle(const TextRun& run, float fontSize, float pixelsPerUnit) const {
  TextStyle result = style;
  result.PixelSize = fontSize * pixelsPerUnit;
  result.OutlineWidth = style.OutlineWidth * pixelsPerUnit;
  result.Bold = style.Bold || run.Bold;
  if (run.Tint)
    result.Fill =
        Color{run.Tint->R, run.Tint->G, run.Tint->B, static_cast<uint8_t>(run.Tint->A * style.Fill.A / 255)};
  return result;
}

// Fills lines greedily, word by word, and records the width and size it used so that callers can
// tell whether the flow still applies. A width of 0 means no wrapping, and only newlines then
// break lines.
void Label::Reflow(Painter& painter, float width, float fontSize) {
  pieces.clear();
  lines.clear();
  flowWidth = width;
  flowFontSize = fontSize;
  flowDirty = false;
  const std::string& text = rich.Plain;
  const bool wrap = overflow != TextOverflow::Overflow && width > 0;

  auto runAt = [this](size_t offset) -> uint16_t {
    for (size_t r = 0; r < rich.Runs.size(); ++r)
      if (offset < rich.Runs[r].End) return static_cast<uint16_t>(r);
    // An offset past the last run falls back to that run, so the index is valid whenever there are
    // runs.
    return static_cast<uint16_t>(rich.Runs.empty() ? 0 : rich.Runs.size() - 1);
  };
  auto measure = [&](size_t begin, size_t end, uint16_t run) {
    if (end <= begin || rich.Runs.empty()) return 0.0f;
    return painter
        .MeasureText(std::string_view(text).substr(begin, end - begin), RunStyle(rich.Runs[run], fontSize, 1))
        .X;
  };
  // The width of [begin, end) drawn as run-split parts.
  auto spanWidth = [&](size_t begin, size_t end) {
    float sum = 0;
    while (begin < end) {
      const uint16_t run = runAt(begin);
      const size_t partEnd = std::min(end, rich.Runs.empty() ? end : rich.Runs[run].End);
      sum += measure(begin, partEnd, run);
      begin = partEnd;
    }
    return sum;
  };
  size_t lineFirst = 0;
  auto addSpan = [&](size_t begin, size_t end) {
    while (begin < end) {
      const uint16_t run = runAt(begin);
      const size_t partEnd = std::min(end, rich.Runs.empty() ? end : rich.Runs[run].End);
      // Adjacent text in the same run is joined into one piece, so a plain line is drawn with one
      // call. The check against lineFirst keeps a piece from growing across a line break.
      if (pieces.size() > lineFirst && pieces.back().Run == run && pieces.back().End == begin)
        pieces.back().End = partEnd;
      else
        pieces.push_back({begin, partEnd, 0, 0, run});
      begin = partEnd;
    }
  };
  auto finishLine = [&]() {
    float x = 0;
    for (size_t p = lineFirst; p < pieces.size(); ++p) {
      pieces[p].X = x;
      // Measured again after joining, because the piece is drawn as one string and its width can
      // differ from the sum of its words.
      pieces[p].Width = measure(pieces[p].Begin, pieces[p].End, pieces[p].Run);
      x += pieces[p].Width;
    }
    lines.push_back({lineFirst, pieces.size(), x});
    lineFirst = pieces.size();
  };

  size_t paragraph = 0;
  while (true) {
    const size_t newline = text.find('\n', paragraph);
    const size_t paragraphEnd = newline == std::string::npos ? text.size() : newline;
    float x = 0;
    size_t cursor = paragraph;
    while (cursor < paragraphEnd) {
      size_t wordStart = cursor;
      while (wordStart < paragraphEnd && text[wordStart] == ' ')
        ++wordStart;
      size_t wordEnd = wordStart;
      while (wordEnd < paragraphEnd && text[wordEnd] != ' ')
        ++wordEnd;
      const float spaceWidth = spanWidth(cursor, wordStart);
      const float wordWidth = spanWidth(wordStart, wordEnd);
      // With a width of 100, a 60 wide word, a 5 wide space and a 50 wide word make 115, so the
      // second word starts a new line and the space is dropped. The test for x above 0 lets a word
      // wider than the box stay on a line of its own instead of breaking forever.
      if (wrap && x > 0 && x + spaceWidth + wordWidth > width) {
        finishLine();
        x = 0;
      } else {
        addSpan(cursor, wordStart);
        x += spaceWidth;
      }
      addSpan(wordStart, wordEnd);
      x += wordWidth;
      cursor = wordEnd;
    }
    // Runs for empty paragraphs too, so two newlines in a row leave a blank line and empty text
    // still counts as one line.
    finishLine();
    if (newline == std::string::npos) break;
    paragraph = newline + 1;
  }
}

// The width is that of the unwrapped text, but the height follows from the width the node has now.
// Text 300 wide in a node 120 wide reports 300 and the height of its wrapped lines, which is why
// the canvas lays out twice.
Vec2 Label::MeasurePreferred(Painter& painter) {
  const float fontSize = style.PixelSize;
  if (flowDirty || flowWidth != 0 || flowFontSize != fontSize) Reflow(painter, 0, fontSize);
  float width = 0;
  for (const Line& line : lines)
    width = std::max(width, line.Width);
  float height = static_cast<float>(lines.size()) * LineHeight(fontSize);
  if (overflow == TextOverflow::Wrap && Size().X > 0 && width > Size().X) {
    Reflow(painter, Size().X, fontSize);
    height = static_cast<float>(lines.size()) * LineHeight(fontSize);
  }
  flowDirty = true;  // the paint flow is at the node's own width
  return {width, height};
}

Vec2 Label::MeasureMin(Painter& painter) {
  if (overflow == TextOverflow::Overflow) return MeasurePreferred(painter);
  // Text that may wrap or shrink asks for no width and for the height of a single line, at the
  // smallest font size if it can shrink.
  return {0, LineHeight(overflow == TextOverflow::ShrinkToFit ? minFontSize : style.PixelSize)};
}

void Label::Paint(Painter& painter) {
  // Also guarantees that the first run exists, which the probe below reads.
  if (rich.Plain.empty() || rich.Runs.empty()) return;
  const Vec2 box = Size();
  if (overflow == TextOverflow::ShrinkToFit) {
    if (flowDirty || flowWidth != box.X || fittedSize <= 0) {
      float fontSize = style.PixelSize;
      while (true) {
        Reflow(painter, box.X, fontSize);
        float widest = 0;
        for (const Line& line : lines)
          widest = std::max(widest, line.Width);
        // Half a unit of slack keeps rounding differences from shrinking text that just fills its
        // box.
        const bool fits =
            static_cast<float>(lines.size()) * LineHeight(fontSize) <= box.Y + 0.5f && widest <= box.X + 0.5f;
        if (fits || fontSize <= minFontSize) break;
        // Steps down by about six percent to a whole size: 40, 37, 34, 31. The loop ends at
        // minFontSize at the latest, and text that still does not fit is drawn at that size.
        fontSize = std::max(minFontSize, std::floor(fontSize * 0.94f));
      }
      fittedSize = fontSize;
    }
  } else {
    const float width = overflow == TextOverflow::Wrap ? box.X : 0;
    if (flowDirty || flowWidth != width || flowFontSize != style.PixelSize)
      Reflow(painter, width, style.PixelSize);
    fittedSize = style.PixelSize;
  }

  const Rect rect = ScreenRect();
  const float scale = ScreenScale().Y;
  const float scaleX = ScreenScale().X;
  const float lineHeight = LineHeight(fittedSize);
  const float blockHeight = static_cast<float>(lines.size()) * lineHeight;
  // Negative when the lines are taller than the box: 60 in a box of 40 gives -10 when centred, so
  // the text sticks out equally at both ends.
  const float top = (box.Y - blockHeight) * AlignFractionY(alignment);
  // Centre the font's own line box in each line.
  const TextStyle probe = RunStyle(rich.Runs[0], fittedSize, scale);
  const float fontBox = painter.MeasureText("Ag", probe).Y;
  // Both terms are in pixels: a line height of 30 at scale 2 with a font box of 50 leaves a lead
  // of 5.
  const float lead = (lineHeight * scale - fontBox) / 2;
  for (size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    const float left = (box.X - line.Width) * AlignFractionX(alignment);
    const float y = rect.Y + (top + static_cast<float>(l) * lineHeight) * scale + lead;
    for (size_t p = line.FirstPiece; p < line.PieceEnd; ++p) {
      const Piece& piece = pieces[p];
      const std::string_view text = std::string_view(rich.Plain).substr(piece.Begin, piece.End - piece.Begin);
      // Rounded to whole pixels after scaling, so glyphs start on the pixel grid.
      painter.DrawText(text, {std::round(rect.X + (left + piece.X) * scaleX), std::round(y)},
                       RunStyle(rich.Runs[piece.Run], fittedSize, scale));
    }
  }
}

}  // namespace lattice::app::ui
