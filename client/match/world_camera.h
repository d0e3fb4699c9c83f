// WorldCamera: world units (y up) to screen pixels (y down). Center is the world point at the middle of
// the screen; PixelsPerUnit is the zoom.
#pragma once

#include <algorithm>

#include "engine/app/geometry.h"

namespace client {

struct WorldCamera {
  float CenterX = 0;
  float CenterY = 0;
  float PixelsPerUnit = 40;
  lattice::app::Vec2 Screen{1280, 720};

  // The zoom that shows about `unitsHigh` world units from the bottom of the screen to the top, and at
  // least `unitsWide` across (a phone held upright shows more height instead of a narrow slice).
  static float ZoomFor(lattice::app::Vec2 screen, float unitsHigh, float unitsWide) {
    return std::max(1.0f, std::min(screen.Y / unitsHigh, screen.X / unitsWide));
  }
  // The scale of interface sizes given at the 1920x1080 reference (1080x1920 upright).
  static float ReferenceScale(lattice::app::Vec2 screen) {
    return std::min(std::max(screen.X, screen.Y) / 1920.0f, std::min(screen.X, screen.Y) / 1080.0f);
  }

  lattice::app::Vec2 ToScreen(float x, float y) const {
    return {(x - CenterX) * PixelsPerUnit + Screen.X / 2, Screen.Y / 2 - (y - CenterY) * PixelsPerUnit};
  }
  float Pixels(float units) const { return units * PixelsPerUnit; }
  // The screen rectangle of a world box given by its edges.
  lattice::app::Rect ToScreen(float left, float bottom, float right, float top) const {
    const lattice::app::Vec2 topLeft = ToScreen(left, top);
    return {topLeft.X, topLeft.Y, (right - left) * PixelsPerUnit, (top - bottom) * PixelsPerUnit};
  }

  float Left() const { return CenterX - Screen.X / 2 / PixelsPerUnit; }
  float Right() const { return CenterX + Screen.X / 2 / PixelsPerUnit; }
  float Bottom() const { return CenterY - Screen.Y / 2 / PixelsPerUnit; }
  float Top() const { return CenterY + Screen.Y / 2 / PixelsPerUnit; }
  // Whether a world box (edges) overlaps the screen, with a margin in world units.
  bool Sees(float left, float bottom, float right, float top, float margin = 1) const {
    return right >= Left() - margin && left <= Right() + margin && top >= Bottom() - margin &&
           bottom <= Top() + margin;
  }
};

}  // namespace client
