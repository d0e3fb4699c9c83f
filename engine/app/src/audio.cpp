#include "engine/app/audio.h"

#include <algorithm>
#include <cmath>

namespace lattice::app {

float ClampVolume(float volume) {
  if (!(volume > 0.0f)) return 0.0f;  // NaN too
  return std::min(volume, 1.0f);
}

float DecibelsToGain(double decibels) {
  return static_cast<float>(std::pow(10.0, decibels / 20.0));
}

SoundHandle SilentAudio::LoadSound(const PcmSound&, std::string_view) {
  return ++lastHandle;
}

SoundHandle SilentAudio::LoadSoundFile(const std::filesystem::path&) {
  return ++lastHandle;
}

MusicHandle SilentAudio::LoadMusic(const std::filesystem::path&) {
  return ++lastHandle;
}

void SilentAudio::SetMusicVolume(float volume) {
  musicVolume = ClampVolume(volume);
}

}  // namespace lattice::app
