// RecordingAudio: an AudioBackend for tests. It keeps every call in order as a line of text (sounds and
// music named by what they were loaded as) and tracks what would be playing: a sound plays until it is
// stopped or the test finishes it, music until it is stopped or its fade ends (at once here).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/app/audio.h"

namespace lattice::app {

class RecordingAudio final : public AudioBackend {
 public:
  std::string_view Name() const override { return "recording"; }

  SoundHandle LoadSound(const PcmSound& sound, std::string_view name) override;
  SoundHandle LoadSoundFile(const std::filesystem::path& file) override;
  Voice PlaySound(SoundHandle sound, const SoundPlay& how) override;
  void StopVoice(Voice voice) override;
  bool IsVoicePlaying(Voice voice) const override;
  void StopChannel(int channel) override;
  bool IsChannelPlaying(int channel) const override;
  void StopAllSounds() override;

  MusicHandle LoadMusic(const std::filesystem::path& file) override;
  void PlayMusic(MusicHandle music, bool loop) override;
  void StopMusic() override;
  void FadeOutMusic(double seconds) override;
  void PauseMusic() override;
  void ResumeMusic() override;
  void SetMusicVolume(float volume) override;
  float MusicVolume() const override { return musicVolume; }
  MusicHandle CurrentMusic() const override { return currentMusic; }
  bool IsMusicPlaying() const override { return currentMusic != 0; }
  bool IsMusicPaused() const override { return currentMusic != 0 && musicPaused; }

  void PauseAll() override;
  void ResumeAll() override;
  bool IsAllPaused() const override { return allPaused; }

  // Every call since the start (or the last ClearCalls), e.g. "PlaySound UIClick channel 0 once volume
  // 0.60", "FadeOutMusic 0.50", "PlayMusic menu loop". Loads are recorded too.
  const std::vector<std::string>& Calls() const { return calls; }
  // The calls other than loads and volume reads, which most tests want.
  std::vector<std::string> PlaybackCalls() const;
  void ClearCalls() { calls.clear(); }

  // Lets the sound on a channel end by itself, as a finished one-shot would.
  void FinishChannel(int channel);
  // The name a sound or music was loaded as ("" when unknown).
  std::string SoundName(SoundHandle sound) const;
  std::string MusicName(MusicHandle music) const;
  SoundHandle ChannelSound(int channel) const;  // 0 when the channel is silent
  float ChannelVolume(int channel) const;

 private:
  struct Channel {
    SoundHandle Sound = 0;
    uint32_t Serial = 0;
    bool Loop = false;
    float Volume = 0;
  };
  bool ValidChannel(int channel) const { return channel >= 0 && channel < CHANNEL_COUNT; }
  void Record(std::string line) { calls.push_back(std::move(line)); }

  std::vector<std::string> soundNames;  // by handle - 1
  std::vector<std::string> musicNames;  // by handle - 1
  std::array<Channel, CHANNEL_COUNT> channels{};
  uint32_t nextSerial = 1;
  MusicHandle currentMusic = 0;
  bool musicPaused = false;
  float musicVolume = 1.0f;
  bool allPaused = false;
  std::vector<std::string> calls;
};

}  // namespace lattice::app
