/*
 * Turns 16-bit mono samples into a complete WAV file in memory, converts and limits volumes, and
 * provides an audio backend that hands out handles without loading or playing anything.
 */
#include "engine/app/audio.h"

#include <algorithm>
#include <cmath>

namespace lattice::app {

namespace {

// Shifting makes the byte order independent of the host: 36 in four bytes becomes 24 00 00 00 in
// hex.
void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, std::string_view tag) {
  out.insert(out.end(), tag.begin(), tag.end());
}

}  // namespace

std::vector<uint8_t> EncodeWave(const PcmSound& sound) {
  const auto dataBytes = static_cast<uint32_t>(sound.Samples.size() * 2);
  const auto rate = static_cast<uint32_t>(sound.SampleRate);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out the eight bytes before it ends: 100 samples are 200 data bytes, so
  // 236 goes here and the file is 244 long.
  PutLittleEndian(out, 36 + dataBytes, 4);
  PutTag(out, "WAVEfmt ");
  PutLittleEndian(out, 16, 4);        // format chunk size
  PutLittleEndian(out, 1, 2);         // PCM
  PutLittleEndian(out, 1, 2);         // mono
  PutLittleEndian(out, rate, 4);      // sample rate
  PutLittleEndian(out, rate * 2, 4);  // byte rate
  PutLittleEndian(out, 2, 2);         // block align
  PutLittleEndian(out, 16, 2);        // bits per sample
  PutTag(out, "data");
  PutLittleEndian(out, dataBytes, 4);
  for (int16_t sample : sound.Samples)
    PutLittleEndian(out, static_cast<uint16_t>(sample), 2);
  return out;
}

float ClampVolume(float volume) {
  if (!(volume > 0.0f)) return 0.0f;  // NaN too
  return std::min(volume, 1.0f);
}

// 0 dB gives 1, -20 dB gives 0.1, and positive values give gains above 1.
float DecibelsToGain(double decibels) {
  return static_cast<float>(std::pow(10.0, decibels / 20.0));
}

// Sounds and music draw on one counter, so no number is shared between them.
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
