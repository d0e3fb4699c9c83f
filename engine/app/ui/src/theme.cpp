#include "engine/app/ui/theme.h"

#include <algorithm>

namespace lattice::app::ui {

namespace {
const Theme defaultTheme{};
const Theme* current = &defaultTheme;

uint8_t Mix(uint8_t from, float to, float amount) {
  const float value = static_cast<float>(from) + (to - static_cast<float>(from)) * amount;
  return static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}
}  // namespace

const Theme& CurrentTheme() {
  return *current;
}
void SetTheme(const Theme& theme) {
  current = &theme;
}

Color Theme::Lighter(Color c, float amount) {
  return {Mix(c.R, 255, amount), Mix(c.G, 255, amount), Mix(c.B, 255, amount), c.A};
}

Color Theme::Darker(Color c, float amount) {
  // Towards a deep blue-grey rather than black, so shades keep their hue (never pure black).
  return {Mix(c.R, 20, amount), Mix(c.G, 22, amount), Mix(c.B, 40, amount), c.A};
}

}  // namespace lattice::app::ui
