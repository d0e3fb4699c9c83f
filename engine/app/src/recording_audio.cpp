/*
 * Answers audio requests with bookkeeping alone: requests go to Record as lines of text, while
 * lists of names, channel slots and a few flags supply the replies. Loading hands out handles that
 * index the name lists, playing puts a handle and a fresh serial into a slot, and the queries read
 * those slots back. A slot whose Sound is 0 is free. No time passes here, so even a one-shot sound
 * holds its channel until it is stopped, replaced or ended through FinishChannel.
 */
#include "engine/app/recording_audio.h"

#include <cstdio>

namespace lattice::app {

namespace {

std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Handles count from 1, which leaves 0 for "none". With three names, handle 3 reads names[2] and
// handle 4 gives an empty string, which the play methods take as unknown.
std::string NameAt(const std::vector<std::string>& names, uint32_t handle) {
  if (handle == 0 || handle > names.size()) return {};
  return names[handle - 1];
}

// Works on the start of the recorded text, so rewording a Record call can change what
// PlaybackCalls leaves out.
bool IsLoadOrQuery(const std::string& call) {
  return call.starts_with("Load") || call.starts_with("SetMusicVolume");
}

}  // namespace

SoundHandle RecordingAudio::LoadSound(const PcmSound& sound, std::string_view name) {
  Record("LoadSound " + std::string(name) + " " + std::to_string(sound.Samples.size()) + " samples");
  // The request is already recorded at this point, but a refused sound adds no name and so uses up
  // no handle.
  if (sound.Samples.empty() || sound.SampleRate <= 0) return 0;
  soundNames.emplace_back(name);
  return static_cast<SoundHandle>(soundNames.size());
}

SoundHandle RecordingAudio::LoadSoundFile(const std::filesystem::path& file) {
  Record("LoadSoundFile " + file.filename().string());
  if (!std::filesystem::is_regular_file(file)) return 0;
  soundNames.push_back(file.stem().string());
  return static_cast<SoundHandle>(soundNames.size());
}

Voice RecordingAudio::PlaySound(SoundHandle sound, const SoundPlay& how) {
  const std::string name = SoundName(sound);
  int channel = how.Channel;
  // The automatic choice takes the lowest free channel from RESERVED_CHANNELS up; those below it
  // are used only when asked for by number. If none is free, channel keeps the value ANY_CHANNEL,
  // and the record shows that.
  if (channel == SoundPlay::ANY_CHANNEL) {
    for (int candidate = RESERVED_CHANNELS; candidate < CHANNEL_COUNT; ++candidate) {
      if (channels[static_cast<size_t>(candidate)].Sound == 0) {
        channel = candidate;
        break;
      }
    }
  }
  Record("PlaySound " + (name.empty() ? "?" : name) + " channel " + std::to_string(channel) +
         (how.Loop ? " loop" : " once") + " volume " + Decimal(ClampVolume(how.Volume)) +
         (how.Pan != 0.0f ? " pan " + Decimal(how.Pan) : ""));
  if (name.empty() || !ValidChannel(channel)) return {};
  Channel& slot = channels[static_cast<size_t>(channel)];
  // A busy channel that was asked for by number is overwritten. The new serial makes the Voice of
  // the earlier sound stale, so its holder can no longer stop this one.
  slot = {sound, nextSerial++, how.Loop, ClampVolume(how.Volume)};
  return {channel, slot.Serial};
}

void RecordingAudio::StopVoice(Voice voice) {
  Record("StopVoice channel " + std::to_string(voice.Channel));
  if (IsVoicePlaying(voice)) channels[static_cast<size_t>(voice.Channel)].Sound = 0;
}

bool RecordingAudio::IsVoicePlaying(Voice voice) const {
  if (!ValidChannel(voice.Channel)) return false;
  const Channel& slot = channels[static_cast<size_t>(voice.Channel)];
  // Both tests are needed: Sound tells whether the slot is in use, Serial whether it is still the
  // same playback.
  return slot.Sound != 0 && slot.Serial == voice.Serial;
}

void RecordingAudio::StopChannel(int channel) {
  Record("StopChannel " + std::to_string(channel));
  if (ValidChannel(channel)) channels[static_cast<size_t>(channel)].Sound = 0;
}

bool RecordingAudio::IsChannelPlaying(int channel) const {
  return ValidChannel(channel) && channels[static_cast<size_t>(channel)].Sound != 0;
}

void RecordingAudio::StopAllSounds() {
  Record("StopAllSounds");
  for (Channel& slot : channels)
    slot.Sound = 0;
}

MusicHandle RecordingAudio::LoadMusic(const std::filesystem::path& file) {
  Record("LoadMusic " + file.filename().string());
  if (!std::filesystem::is_regular_file(file)) return 0;
  musicNames.push_back(file.stem().string());
  return static_cast<MusicHandle>(musicNames.size());
}

void RecordingAudio::PlayMusic(MusicHandle music, bool loop) {
  const std::string name = MusicName(music);
  Record("PlayMusic " + (name.empty() ? "?" : name) + (loop ? " loop" : " once"));
  if (name.empty()) return;
  currentMusic = music;
  musicPaused = false;
}

void RecordingAudio::StopMusic() {
  Record("StopMusic");
  currentMusic = 0;
  musicPaused = false;
}

void RecordingAudio::FadeOutMusic(double seconds) {
  Record("FadeOutMusic " + Decimal(seconds));
  currentMusic = 0;
  musicPaused = false;
}

void RecordingAudio::PauseMusic() {
  Record("PauseMusic");
  if (currentMusic != 0) musicPaused = true;
}

void RecordingAudio::ResumeMusic() {
  Record("ResumeMusic");
  musicPaused = false;
}

void RecordingAudio::SetMusicVolume(float volume) {
  // Clamped before recording, so the text holds the volume in effect, not the one asked for.
  musicVolume = ClampVolume(volume);
  Record("SetMusicVolume " + Decimal(musicVolume));
}

void RecordingAudio::PauseAll() {
  Record("PauseAll");
  allPaused = true;
}

void RecordingAudio::ResumeAll() {
  Record("ResumeAll");
  allPaused = false;
}

std::vector<std::string> RecordingAudio::PlaybackCalls() const {
  std::vector<std::string> playback;
  for (const std::string& call : calls) {
    if (!IsLoadOrQuery(call)) playback.push_back(call);
  }
  return playback;
}

// Plays the part of a sound running out by itself, which is why it records nothing.
void RecordingAudio::FinishChannel(int channel) {
  if (ValidChannel(channel)) channels[static_cast<size_t>(channel)].Sound = 0;
}

std::string RecordingAudio::SoundName(SoundHandle sound) const {
  return NameAt(soundNames, sound);
}

std::string RecordingAudio::MusicName(MusicHandle music) const {
  return NameAt(musicNames, music);
}

SoundHandle RecordingAudio::ChannelSound(int channel) const {
  return ValidChannel(channel) ? channels[static_cast<size_t>(channel)].Sound : 0;
}

// Stopping clears only Sound, so a stopped channel still reports the volume of its last playback.
float RecordingAudio::ChannelVolume(int channel) const {
  return ValidChannel(channel) ? channels[static_cast<size_t>(channel)].Volume : 0.0f;
}

}  // namespace lattice::app
