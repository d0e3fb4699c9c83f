// AudioBackend: the sound device as the game sees it. Sounds (short PCM clips) play on numbered
// channels, several at once; music is one stream (a MIDI or audio file) with loops and fades. The SDL
// backend (engine/app/sdl/sdl_audio.h) mixes for real; SilentAudio stands in when no device opens, and
// RecordingAudio (engine/app/recording_audio.h) keeps every call for tests.
//
// Volumes are linear gains in [0, 1] (out-of-range values are clamped); pan is -1 (left) .. 1 (right).
// Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lattice::app {

// A mono 16-bit clip.
struct PcmSound {
  int SampleRate = 44100;        // samples per second
  std::vector<int16_t> Samples;  // one channel

  double Seconds() const { return SampleRate > 0 ? static_cast<double>(Samples.size()) / SampleRate : 0.0; }
};

using SoundHandle = uint32_t;  // 0 names no sound
using MusicHandle = uint32_t;  // 0 names no music

// Where and how a sound plays.
struct SoundPlay {
  static constexpr int ANY_CHANNEL = -1;  // the first free unreserved channel

  int Channel = ANY_CHANNEL;
  bool Loop = false;  // until stopped
  float Volume = 1.0f;
  float Pan = 0.0f;
};

// One playback of a sound: its channel and the serial that channel gave it, so a channel reused by a
// later sound no longer counts as this voice.
struct Voice {
  int Channel = -1;
  uint32_t Serial = 0;

  bool Valid() const { return Channel >= 0; }
  friend bool operator==(const Voice&, const Voice&) = default;
};

class AudioBackend {
 public:
  static constexpr int CHANNEL_COUNT = 16;
  // Channels 0 .. RESERVED_CHANNELS-1 are only played when named; ANY_CHANNEL never picks them.
  static constexpr int RESERVED_CHANNELS = 1;

  virtual ~AudioBackend() = default;

  // "sdl_mixer", "silent" or "recording".
  virtual std::string_view Name() const = 0;

  // Sounds: 0 when the clip or file cannot be loaded (the reason is logged). A handle lives as long as
  // the backend.
  virtual SoundHandle LoadSound(const PcmSound& sound, std::string_view name) = 0;
  virtual SoundHandle LoadSoundFile(const std::filesystem::path& file) = 0;

  // Starts the sound, cutting off whatever the channel played. An invalid voice when the handle is
  // unknown or no channel is free.
  virtual Voice PlaySound(SoundHandle sound, const SoundPlay& how) = 0;
  virtual void StopVoice(Voice voice) = 0;
  virtual bool IsVoicePlaying(Voice voice) const = 0;  // a paused voice counts as playing
  virtual void StopChannel(int channel) = 0;
  virtual bool IsChannelPlaying(int channel) const = 0;
  virtual void StopAllSounds() = 0;

  // Music: 0 when the file cannot be loaded (the reason is logged).
  virtual MusicHandle LoadMusic(const std::filesystem::path& file) = 0;
  // Starts the track from its beginning, replacing the current one; `loop` repeats it until stopped.
  virtual void PlayMusic(MusicHandle music, bool loop) = 0;
  virtual void StopMusic() = 0;
  virtual void FadeOutMusic(double seconds) = 0;  // stops when the fade ends
  virtual void PauseMusic() = 0;
  virtual void ResumeMusic() = 0;
  virtual void SetMusicVolume(float volume) = 0;
  virtual float MusicVolume() const = 0;
  // The track last started (0 after a stop or a finished fade).
  virtual MusicHandle CurrentMusic() const = 0;
  // Playing or paused, and not fading out: a fading track is on its way to stop.
  virtual bool IsMusicPlaying() const = 0;
  virtual bool IsMusicPaused() const = 0;

  // The app went to the background and back: every sound and the music hold where they are and go on
  // from there. Sounds and music started while paused wait for ResumeAll.
  virtual void PauseAll() = 0;
  virtual void ResumeAll() = 0;
  virtual bool IsAllPaused() const = 0;
};

// What plays when no device could be opened: everything is accepted and nothing is heard. Loads give
// handles (so callers behave as they would with sound), nothing ever plays.
class SilentAudio final : public AudioBackend {
 public:
  std::string_view Name() const override { return "silent"; }
  SoundHandle LoadSound(const PcmSound& sound, std::string_view name) override;
  SoundHandle LoadSoundFile(const std::filesystem::path& file) override;
  Voice PlaySound(SoundHandle, const SoundPlay&) override { return {}; }
  void StopVoice(Voice) override {}
  bool IsVoicePlaying(Voice) const override { return false; }
  void StopChannel(int) override {}
  bool IsChannelPlaying(int) const override { return false; }
  void StopAllSounds() override {}
  MusicHandle LoadMusic(const std::filesystem::path& file) override;
  void PlayMusic(MusicHandle, bool) override {}
  void StopMusic() override {}
  void FadeOutMusic(double) override {}
  void PauseMusic() override {}
  void ResumeMusic() override {}
  void SetMusicVolume(float volume) override;
  float MusicVolume() const override { return musicVolume; }
  MusicHandle CurrentMusic() const override { return 0; }
  bool IsMusicPlaying() const override { return false; }
  bool IsMusicPaused() const override { return false; }
  void PauseAll() override { paused = true; }
  void ResumeAll() override { paused = false; }
  bool IsAllPaused() const override { return paused; }

 private:
  uint32_t lastHandle = 0;
  float musicVolume = 1.0f;
  bool paused = false;
};

// The clip as a RIFF/WAVE file (16-bit mono PCM).
std::vector<uint8_t> EncodeWave(const PcmSound& sound);

float ClampVolume(float volume);
// Decibels to a linear gain (-12 dB is about 0.25).
float DecibelsToGain(double decibels);

}  // namespace lattice::app
