/*
 * Converts the text of one cell into a CellValue of the kind its ValueType asks for.
 * GetValueFromString is the entry that treats an empty cell as no value; ParseValue picks the
 * conversion by kind. Numbers, booleans and enumeration names are trimmed and must match as a
 * whole, and input that does not fit throws a ConversionError quoting the untrimmed text.
 */
#include "framework/data/sheet_value.h"

#include <charconv>
#include <cmath>

namespace Foundry::Proto {

namespace {

std::string_view Trim(std::string_view text) {
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && isSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

[[noreturn]] void NotA(const ValueType& type, std::string_view input) {
  throw ConversionError("\"" + std::string(input) + "\" is not a valid " + std::string(type.Name));
}

// Parses sign and magnitude apart, then checks the range of the type. With Min -128 and Max 127,
// "-128" has magnitude 128 and fits, while "128" does not.
int64_t ParseInteger(const ValueType& type, std::string_view input) {
  std::string_view text = Trim(input);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Catches a lone sign, a second sign and blank text before from_chars sees them.
  if (text.empty() || text.front() < '0' || text.front() > '9') NotA(type, input);
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // Text such as "12abc" or "1.5" stops early and is refused here. A number too long for 64 bits
  // is still consumed to its end, so it reaches the range error below.
  if (end != text.data() + text.size()) NotA(type, input);
  // Adding 1 before negating keeps the smallest int64_t from overflowing: -128 gives 127 + 1 =
  // 128.
  const uint64_t largestNegative = type.Min < 0 ? static_cast<uint64_t>(-(type.Min + 1)) + 1 : 0;
  const bool fits = error == std::errc() &&
                    (negative ? magnitude <= largestNegative : magnitude <= static_cast<uint64_t>(type.Max));
  if (!fits) {
    throw ConversionError("\"" + std::string(input) + "\" is out of range for " + std::string(type.Name));
  }
  // The unsigned subtraction wraps, which also yields the smallest int64_t correctly.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

double ParseFloating(const ValueType& type, std::string_view input) {
  std::string_view text = Trim(input);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would take "inf" and "nan"; a cell must hold digits.
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
    NotA(type, input);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number beyond the range of double is also reported as not valid, not as out of range.
  if (error != std::errc() || end != text.data() + text.size()) NotA(type, input);
  // The result stays a double, so the narrower float limit needs its own check: "1e39" passes for
  // a double but not for Single.
  if (type.Name == "Single" && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
    throw ConversionError("\"" + std::string(input) + "\" is out of range for " + std::string(type.Name));
  }
  return negative ? -value : value;
}

// Accepts only "true" and "false", in any letter case; "1" or "yes" throws.
bool ParseBoolean(const ValueType& type, std::string_view input) {
  const std::string_view text = Trim(input);
  auto equalsIgnoringCase = [text](std::string_view word) {
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
      if (c != word[i]) return false;
    }
    return true;
  };
  if (equalsIgnoringCase("true")) return true;
  if (equalsIgnoringCase("false")) return false;
  NotA(type, input);
}

}  // namespace

CellValue ParseValue(const ValueType& type, std::string_view input) {
  switch (type.Kind) {
    case ValueKind::Text:
    case ValueKind::NullableText:
      // Text is kept exactly, with its surrounding spaces.
      return std::string(input);
    case ValueKind::Boolean:
      return ParseBoolean(type, input);
    case ValueKind::Integer:
      return ParseInteger(type, input);
    case ValueKind::Floating:
      return ParseFloating(type, input);
    case ValueKind::Enumeration: {
      // Member names are compared with case.
      const std::string_view name = Trim(input);
      for (const auto& [member, value] : type.Members) {
        if (member == name) return value;
      }
      throw ConversionError("\"" + std::string(input) + "\" is not a member of the enumeration");
    }
    case ValueKind::Other:
      break;
  }
  throw ConversionError("\"" + std::string(input) + "\" cannot be converted to " + std::string(type.Name));
}

// Gives std::monostate for empty input whatever the type, so an empty text cell is not an empty
// string. A cell of spaces is not empty and goes on to ParseValue.
CellValue GetValueFromString(const ValueType& type, std::string_view input) {
  if (input.empty()) return std::monostate{};
  return ParseValue(type, input);
}

}  // namespace Foundry::Proto
