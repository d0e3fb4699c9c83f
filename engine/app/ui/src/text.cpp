/*
 * Handles UTF-8 text by code points, reads colour names and turns simple markup into plain text
 * with styled runs. Counting, cutting and popping all step through SequenceLength, so they agree
 * on where a code point begins, even in malformed text. ParseRichText uses ParseColorName for its
 * colour tags and records runs as byte ranges of the plain text.
 */
#include "engine/app/ui/text.h"

#include <array>
#include <charconv>

#include "engine/app/ui/theme.h"

namespace lattice::app::ui {

namespace {
bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the code point starting at `text[i]` (a malformed or cut sequence counts 1).
size_t SequenceLength(std::string_view text, size_t i) {
  // A lead of 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4. A stray continuation byte or a lead
  // from 0xF8 up gives 1, so scans always move forward.
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t length = 1;
  if (lead >= 0xF0 && lead < 0xF8)
    length = 4;
  else if (lead >= 0xE0)
    length = lead < 0xF0 ? 3 : 1;
  else if (lead >= 0xC0)
    length = 2;
  if (i + length > text.size()) return 1;
  for (size_t k = 1; k < length; ++k)
    if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return 1;
  return length;
}
}  // namespace

size_t CodePointCount(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); i += SequenceLength(text, i))
    ++count;
  return count;
}

// Returns a length in bytes: the first two code points of "aéb" take 3. A count beyond the end
// gives the whole size.
size_t CodePointPrefix(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n)
    i += SequenceLength(text, i);
  return i;
}

// Scans from the front so that malformed bytes split exactly as they do in CodePointCount. Empty
// text gives 0.
size_t LastCodePointStart(std::string_view text) {
  size_t last = 0;
  for (size_t i = 0; i < text.size(); i += SequenceLength(text, i))
    last = i;
  return last;
}

void PopCodePoint(std::string& text) {
  if (!text.empty()) text.resize(LastCodePointStart(text));
}

// Accepts '#' with 6 or 8 hex digits, or one of the listed names in lower case. The last four
// names follow the theme that is current at the time of the call.
std::optional<Color> ParseColorName(std::string_view value) {
  if (!value.empty() && value.front() == '#') {
    const std::string_view digits = value.substr(1);
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    uint32_t number = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
    // from_chars stops quietly at the first character that is not a digit, so "#12G456" is
    // rejected only by comparing the end pointer.
    if (result.ec != std::errc{} || result.ptr != digits.data() + digits.size()) return std::nullopt;
    if (digits.size() == 6) return Color::Hex(number);
    // "#FF000080" splits into 0xFF0000 and a separate last byte of 0x80.
    return Color::Hex(number >> 8, static_cast<uint8_t>(number & 0xFF));
  }
  const Theme& theme = CurrentTheme();
  struct Named {
    std::string_view Name;
    Color Value;
  };
  const std::array<Named, 11> names{{{"white", Color::Hex(0xFFFFFF)},
                                     {"black", Color::Hex(0x000000)},
                                     {"red", Color::Hex(0xFF4D5E)},
                                     {"green", Color::Hex(0x36C275)},
                                     {"blue", Color::Hex(0x4DA3FF)},
                                     {"yellow", Color::Hex(0xFFD166)},
                                     {"orange", Color::Hex(0xFF9F43)},
                                     {"primary", theme.Primary},
                                     {"secondary", theme.Secondary},
                                     {"warning", theme.Warning},
                                     {"text", theme.Text}}};
  for (const Named& named : names)
    if (named.Name == value) return named.Value;
  return std::nullopt;
}

// "a<b>b</b>" becomes "ab" with a plain run [0, 1) and a bold run [1, 2). Bold is only counted,
// while colours are stacked so that a closing tag restores the outer one. A tag left open lasts to
// the end of the text.
void ParseRichText(std::string_view markup, RichText& out) {
  out.Plain.clear();
  out.Runs.clear();
  // Style stacks: a fixed depth keeps parsing allocation-free; deeper nesting is shown as text.
  constexpr size_t MAX_DEPTH = 8;
  std::array<Color, MAX_DEPTH> colors{};
  size_t colorDepth = 0;
  int boldDepth = 0;

  auto currentStyle = [&]() {
    TextRun run;
    run.Bold = boldDepth > 0;
    if (colorDepth > 0) run.Tint = colors[colorDepth - 1];
    return run;
  };
  auto emit = [&](std::string_view piece) {
    if (piece.empty()) return;
    TextRun style = currentStyle();
    const size_t begin = out.Plain.size();
    out.Plain.append(piece);
    if (!out.Runs.empty()) {
      TextRun& last = out.Runs.back();
      // Joins pieces of equal style. Without it "a<x>b", which arrives as "a", "<" and "x>b",
      // would make three runs where one, [0, 5), is enough.
      if (last.End == begin && last.Bold == style.Bold && last.Tint == style.Tint) {
        last.End = out.Plain.size();
        return;
      }
    }
    style.Begin = begin;
    style.End = out.Plain.size();
    out.Runs.push_back(style);
  };

  size_t i = 0;
  while (i < markup.size()) {
    const size_t open = markup.find('<', i);
    if (open == std::string_view::npos) {
      emit(markup.substr(i));
      break;
    }
    emit(markup.substr(i, open - i));
    const size_t close = markup.find('>', open);
    if (close == std::string_view::npos) {
      emit(markup.substr(open));
      break;
    }
    const std::string_view tag = markup.substr(open + 1, close - open - 1);
    bool known = true;
    if (tag == "b") {
      ++boldDepth;
    } else if (tag == "/b" && boldDepth > 0) {
      --boldDepth;
    } else if (tag.starts_with("color=") && colorDepth < MAX_DEPTH) {
      std::string_view value = tag.substr(6);
      // Quotes are removed only as a matching pair; otherwise they stay in the value, which then
      // fails to parse.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      // A colour that cannot be parsed pushes nothing, so the tag shows as text and the stack
      // stays as it was.
      if (auto color = ParseColorName(value))
        colors[colorDepth++] = *color;
      else
        known = false;
    } else if (tag == "/color" && colorDepth > 0) {
      --colorDepth;
    } else {
      known = false;
    }
    if (!known) {
      // Not a tag of ours: the '<' is text, and parsing goes on after it.
      emit(markup.substr(open, 1));
      // Resuming after '<' and not after '>' lets a real tag inside be found: "<<b>" shows one '<'
      // and then turns bold on.
      i = open + 1;
      continue;
    }
    i = close + 1;
  }
}

RichText ParseRichText(std::string_view markup) {
  RichText out;
  ParseRichText(markup, out);
  return out;
}

}  // namespace lattice::app::ui
