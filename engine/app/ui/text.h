// Text helpers: UTF-8 code points and the labels' rich text.
//
// Rich text: `<b>...</b>` draws in the rounded bold face; `<color=#RRGGBB>`, `<color=#RRGGBBAA>` or
// `<color=name>` (white, black, red, green, blue, yellow, orange, primary, secondary, warning, text)
// colours until `</color>`. Tags nest. Anything that is not a well-formed known tag is shown as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/geometry.h"

namespace lattice::app::ui {

// Code points in `text` (a malformed byte counts as one).
size_t CodePointCount(std::string_view text);
// The byte length of the first `count` code points.
size_t CodePointPrefix(std::string_view text, size_t count);
// The byte offset where the last code point starts (0 for an empty string).
size_t LastCodePointStart(std::string_view text);
// Drops the last code point (Backspace).
void PopCodePoint(std::string& text);

struct TextRun {
  size_t Begin = 0;  // byte offsets into RichText::Plain
  size_t End = 0;
  bool Bold = false;
  std::optional<Color> Tint;  // none: the label's colour
};

struct RichText {
  std::string Plain;          // the text without tags
  std::vector<TextRun> Runs;  // cover Plain in order; adjacent runs differ in style
};

RichText ParseRichText(std::string_view markup);
// Into an existing value, reusing its storage (no allocation when the text's size does not grow).
void ParseRichText(std::string_view markup, RichText& out);
std::optional<Color> ParseColorName(std::string_view value);  // "#RRGGBB", "#RRGGBBAA" or a name

}  // namespace lattice::app::ui
