// A painter that draws nothing and measures text as a fixed width per byte: UI tests without a window.
#pragma once

#include "engine/app/painter.h"

namespace client::testing {

class SilentPainter final : public lattice::app::NullPainter {
 public:
  lattice::app::Vec2 ScreenSize() const override { return {1920, 1080}; }
  lattice::app::Vec2 MeasureText(std::string_view text, const lattice::app::TextStyle& style) override {
    return {static_cast<float>(text.size()) * style.PixelSize * 0.5f, style.PixelSize * 1.2f};
  }
};

}  // namespace client::testing
