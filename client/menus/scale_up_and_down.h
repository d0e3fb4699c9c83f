// ScaleUpAndDown: a pulse for a button. While the effect is on, every frame sets both axes of the node's
// scale to 1 + scalingFactor * (sin(time * cycleSpeed) + 1) / 2 (time: unscaled seconds since start-up),
// so it swells between 1 and 1 + scalingFactor. Switching it off leaves the last scale in place.
#pragma once

#include <cmath>

#include "engine/app/ui/node.h"

namespace client {

class ScaleUpAndDown : public lattice::app::ui::Component {
 public:
  float scalingFactor = 0.05f;
  float cycleSpeed = 4;
  bool effectOn = false;

  void SetEffectActive(bool on) { effectOn = on; }
  static float ScaleAt(double seconds, float factor, float speed) {
    return 1 + factor * (static_cast<float>(std::sin(seconds * speed)) + 1) / 2;
  }
  void OnFrame(const lattice::app::FrameClock& clock) override {
    if (!effectOn) return;
    const float scale = ScaleAt(clock.UnscaledTime(), scalingFactor, cycleSpeed);
    Owner().SetLocalScale({scale, scale});
  }
};

}  // namespace client
