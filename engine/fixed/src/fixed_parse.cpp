#include "engine/fixed/fixed_parse.h"

#include "engine/fixed/int128.h"

namespace lattice {
namespace {

constexpr int MAX_FRACTION_DIGITS = 30;  // enough to decide every rounding exactly
constexpr uint64_t MAX_WHOLE = (uint64_t{1} << 47) - 1;

FixedParseResult Fail(std::string_view text, const char* why) {
  return {false, Fixed{}, "not a fixed-point number '" + std::string(text) + "': " + why};
}

}  // namespace

FixedParseResult ParseFixed(std::string_view text) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';

  uint64_t whole = 0;
  size_t wholeDigits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++wholeDigits) {
    whole = whole * 10 + static_cast<uint64_t>(text[at] - '0');
    if (whole > MAX_WHOLE) return Fail(text, "out of range");
  }

  UInt128 fraction = 0;  // the first 30 fraction digits as an integer
  UInt128 scale = 1;     // 10^(digits kept)
  size_t fractionDigits = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++fractionDigits) {
      if (fractionDigits < MAX_FRACTION_DIGITS) {
        fraction = fraction * 10 + static_cast<unsigned>(text[at] - '0');
        scale *= 10;
      }
    }
  }
  if (wholeDigits + fractionDigits == 0) return Fail(text, "no digits");
  if (at != text.size()) return Fail(text, "unexpected character");

  // Nearest raw unit of fraction / scale, halves up. The halfway points are exact decimals of at most
  // 17 digits, so comparing the first 30 digits decides the rounding exactly.
  const UInt128 numerator = fraction * 65536;
  UInt128 fractionRaw = numerator / scale;
  if ((numerator % scale) * 2 >= scale) fractionRaw += 1;

  const uint64_t magnitude = (whole << 16) + static_cast<uint64_t>(fractionRaw);
  if (magnitude > (uint64_t{1} << 63) - 1) return Fail(text, "out of range");
  const int64_t raw = static_cast<int64_t>(magnitude);
  return {true, Fixed::FromRaw(negative ? -raw : raw), {}};
}

}  // namespace lattice
