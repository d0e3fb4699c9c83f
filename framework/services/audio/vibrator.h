// Vibrator: short buzzes of the device, unless the player switched vibration off. The app hands it the
// device's haptics once at start-up (SetService) and takes them back before they go (SetService(nullptr));
// without a service every call does nothing.
#pragma once

#include "engine/app/haptics.h"

namespace Foundry::Proto {

class Vibrator {
 public:
  enum class VibrateType : int { Weak = 1519, Strong = 1520 };
  static constexpr int WEAK_MILLISECONDS = 50;
  static constexpr int STRONG_MILLISECONDS = 100;

  static void SetService(lattice::app::Haptics* service) { vibrator = service; }
  static lattice::app::Haptics* Service() { return vibrator; }

  // 50 ms for Weak, 100 ms otherwise.
  static void Vibrate(VibrateType type);
  // The platform's default buzz.
  static void StandardVibrate();

 private:
  static inline lattice::app::Haptics* vibrator = nullptr;
};

}  // namespace Foundry::Proto
