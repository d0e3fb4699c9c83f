/*
 * Passes a buzz to the haptics only when a service is set and vibration is on, asking AudioManager
 * for the switch at each call.
 */
#include "framework/services/audio/vibrator.h"

#include "framework/services/audio/audio_manager.h"

namespace Foundry::Proto {

void Vibrator::Vibrate(VibrateType type) {
  if (vibrator == nullptr || !AudioManager::VibrationEnabled()) return;
  vibrator->Vibrate(type == VibrateType::Weak ? WEAK_MILLISECONDS : STRONG_MILLISECONDS);
}

void Vibrator::StandardVibrate() {
  if (vibrator == nullptr || !AudioManager::VibrationEnabled()) return;
  vibrator->DefaultVibrate();
}

}  // namespace Foundry::Proto
