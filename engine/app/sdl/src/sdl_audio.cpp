/*
 * Plays effects and music through SDL_mixer behind the AudioBackend interface. OpenSdlAudio starts
 * the audio subsystem, the MIDI decoder and the device in turn, and hands back a SilentAudio if
 * the device cannot be had. Loaded sounds and music stay in two lists until the backend is
 * destroyed, and a handle is a position in its list plus one, so 0 can mean failure. Each started
 * sound gets a serial number, which tells its voice apart from later sounds on the same channel.
 * Two flags, one for the music alone and one for everything, together decide whether music may
 * run.
 */
#include "engine/app/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#endif
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace lattice::app {

namespace {

constexpr const char* SOUNDFONT_CANDIDATES[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};

// FluidSynth loads a soundfont's samples with OpenMP tasks, on a thread per core by default: on a phone or
// a busy machine those threads contend with the game (and spin on after the load) for no faster load. One
// thread for the parallel regions this thread starts; a no-op where the process has no OpenMP runtime.
void KeepSoundFontLoadingOnOneThread() {
#if __has_include(<dlfcn.h>)
  using SetThreads = void (*)(int);
  // The function is looked up at run time, so this code needs no link to an OpenMP library.
  if (void* found = dlsym(RTLD_DEFAULT, "omp_set_num_threads")) reinterpret_cast<SetThreads>(found)(1);
#endif
}

// Scales to the mixer's range of 0 to 128: a volume of 0.5 becomes 64.
int MixerVolume(float volume) {
  return static_cast<int>(std::lround(ClampVolume(volume) * MIX_MAX_VOLUME));
}

class SdlAudio final : public AudioBackend {
 public:
  // Set by OpenSdlAudio once the device is open and cleared at the end of the destructor. It is
  // shared by the whole process because SDL_mixer's device is global.
  static bool deviceOpen;

  // The order matters: playback stops before the chunks and music it reads are freed, and these
  // are freed while the mixer is still open. The flag is cleared last, so a new device can be
  // opened only after this one is fully closed.
  ~SdlAudio() override {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (Mix_Chunk* chunk : chunks)
      Mix_FreeChunk(chunk);
    for (Mix_Music* music : musics)
      Mix_FreeMusic(music);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    deviceOpen = false;
  }

  std::string_view Name() const override { return "sdl_mixer"; }

  SoundHandle LoadSound(const PcmSound& sound, std::string_view name) override {
    if (sound.Samples.empty() || sound.SampleRate <= 0) {
      spdlog::warn("audio: the sound '{}' is empty", name);
      return 0;
    }
    // The mixer converts the file to the device's format as it loads it.
    const std::vector<uint8_t> image = EncodeWave(sound);
    // The mixer decodes into a buffer of its own, so the image may go out of scope afterwards. The
    // final 1 makes the call free the SDL_RWops as well, on failure too.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(image.data(), static_cast<int>(image.size())), 1);
    if (chunk == nullptr) {
      spdlog::warn("audio: the sound '{}' cannot be loaded: {}", name, Mix_GetError());
      return 0;
    }
    chunks.push_back(chunk);
    return static_cast<SoundHandle>(chunks.size());
  }

  SoundHandle LoadSoundFile(const std::filesystem::path& file) override {
    Mix_Chunk* chunk = Mix_LoadWAV(file.string().c_str());
    if (chunk == nullptr) {
      spdlog::warn("audio: the sound file {} cannot be loaded: {}", file.string(), Mix_GetError());
      return 0;
    }
    chunks.push_back(chunk);
    return static_cast<SoundHandle>(chunks.size());
  }

  // Returns an empty voice when the handle is unknown, the channel is out of range, no free
  // channel is left or the mixer refuses. A named channel is taken over from whatever plays on it,
  // while ANY_CHANNEL never interrupts a sound.
  Voice PlaySound(SoundHandle sound, const SoundPlay& how) override {
    Mix_Chunk* chunk = Chunk(sound);
    if (chunk == nullptr) return {};
    int channel = how.Channel;
    if (channel == SoundPlay::ANY_CHANNEL) {
      channel = -1;
      // The search starts above the reserved channels, so those are used only when a caller names
      // them. A paused channel still counts as playing and is passed over.
      for (int candidate = RESERVED_CHANNELS; candidate < CHANNEL_COUNT; ++candidate) {
        if (!Mix_Playing(candidate)) {
          channel = candidate;
          break;
        }
      }
      if (channel < 0) return {};
    }
    if (!ValidChannel(channel)) return {};
    // Halting first drops the channel's old panning with the old sound.
    if (Mix_Playing(channel)) Mix_HaltChannel(channel);
    Mix_Volume(channel, MixerVolume(how.Volume));
    const float pan = std::clamp(how.Pan, -1.0f, 1.0f);
    if (pan != 0.0f) {
      // Panning only lowers the far side: a pan of 0.5 gives left 128 and right 255, and a pan of
      // -1 gives left 255 and right 0.
      const auto left = static_cast<Uint8>(std::lround(255.0f * (pan > 0 ? 1.0f - pan : 1.0f)));
      const auto right = static_cast<Uint8>(std::lround(255.0f * (pan < 0 ? 1.0f + pan : 1.0f)));
      Mix_SetPanning(channel, left, right);
    }
    // The mixer counts repeats here: -1 loops for ever and 0 plays once.
    if (Mix_PlayChannel(channel, chunk, how.Loop ? -1 : 0) < 0) {
      spdlog::warn("audio: a sound cannot be played: {}", Mix_GetError());
      return {};
    }
    // A sound started during PauseAll is held at once and begins with ResumeAll.
    if (allPaused) Mix_Pause(channel);
    // Counting starts at 1, so the zeros that fill the array at first do not match the first
    // voices given out.
    const uint32_t serial = ++nextSerial;
    serials[static_cast<size_t>(channel)] = serial;
    return {channel, serial};
  }

  // A voice whose channel has since been given to another sound is ignored, so an old voice cannot
  // cut off the new one.
  void StopVoice(Voice voice) override {
    if (IsVoicePlaying(voice)) Mix_HaltChannel(voice.Channel);
  }

  bool IsVoicePlaying(Voice voice) const override {
    // The range check must come first, as it guards the array index.
    return ValidChannel(voice.Channel) && serials[static_cast<size_t>(voice.Channel)] == voice.Serial &&
           Mix_Playing(voice.Channel) != 0;
  }

  void StopChannel(int channel) override {
    // The check also keeps out -1, which the mixer would take as every channel.
    if (ValidChannel(channel)) Mix_HaltChannel(channel);
  }

  bool IsChannelPlaying(int channel) const override {
    return ValidChannel(channel) && Mix_Playing(channel) != 0;
  }

  void StopAllSounds() override { Mix_HaltChannel(-1); }

  MusicHandle LoadMusic(const std::filesystem::path& file) override {
    Mix_Music* music = Mix_LoadMUS(file.string().c_str());
    if (music == nullptr) {
      spdlog::warn("audio: the music {} cannot be loaded: {}", file.string(), Mix_GetError());
      return 0;
    }
    musics.push_back(music);
    return static_cast<MusicHandle>(musics.size());
  }

  void PlayMusic(MusicHandle music, bool loop) override {
    Mix_Music* track = Music(music);
    if (track == nullptr) return;
    // Unlike the repeats of Mix_PlayChannel, this counts plays, so 1 means once through.
    if (Mix_PlayMusic(track, loop ? -1 : 1) < 0) {
      spdlog::warn("audio: the music cannot be played: {}", Mix_GetError());
      return;
    }
    // A new track clears an earlier PauseMusic, but PauseAll still holds it.
    currentMusic = music;
    musicHeld = false;
    if (allPaused) Mix_PauseMusic();
  }

  void StopMusic() override {
    Mix_HaltMusic();
    musicHeld = false;
  }

  void FadeOutMusic(double seconds) override {
    const int milliseconds = static_cast<int>(std::lround(std::max(seconds, 0.0) * 1000.0));
    // A time that rounds to 0 milliseconds stops the music at once, as does a fade the mixer
    // cannot start. Negative times count as 0.
    if (milliseconds == 0 || Mix_FadeOutMusic(milliseconds) == 0) Mix_HaltMusic();
    musicHeld = false;
  }

  void PauseMusic() override {
    musicHeld = true;
    Mix_PauseMusic();
  }

  // During PauseAll this only clears the music's own hold; the music then starts again with
  // ResumeAll.
  void ResumeMusic() override {
    musicHeld = false;
    if (!allPaused) Mix_ResumeMusic();
  }

  void SetMusicVolume(float volume) override {
    musicVolume = ClampVolume(volume);
    Mix_VolumeMusic(MixerVolume(musicVolume));
  }

  float MusicVolume() const override { return musicVolume; }

  // The mixer is asked first because currentMusic keeps its old value after the music ends or is
  // stopped.
  MusicHandle CurrentMusic() const override { return Mix_PlayingMusic() ? currentMusic : 0; }

  // Paused music still counts as playing here, but music that is fading out does not.
  bool IsMusicPlaying() const override { return Mix_PlayingMusic() && Mix_FadingMusic() != MIX_FADING_OUT; }

  bool IsMusicPaused() const override { return Mix_PlayingMusic() && musicHeld; }

  void PauseAll() override {
    if (allPaused) return;
    allPaused = true;
    Mix_Pause(-1);
    Mix_PauseMusic();
  }

  void ResumeAll() override {
    if (!allPaused) return;
    allPaused = false;
    Mix_Resume(-1);
    // Music paused by PauseMusic stays paused: after PauseMusic, PauseAll and ResumeAll, only the
    // effects run again.
    if (!musicHeld) Mix_ResumeMusic();
  }

  bool IsAllPaused() const override { return allPaused; }

 private:
  static bool ValidChannel(int channel) { return channel >= 0 && channel < CHANNEL_COUNT; }
  Mix_Chunk* Chunk(SoundHandle sound) const {
    return sound >= 1 && sound <= chunks.size() ? chunks[sound - 1] : nullptr;
  }
  Mix_Music* Music(MusicHandle music) const {
    return music >= 1 && music <= musics.size() ? musics[music - 1] : nullptr;
  }

  std::vector<Mix_Chunk*> chunks;  // by handle - 1
  std::vector<Mix_Music*> musics;  // by handle - 1
  // The serial of the last sound started on each channel, compared with Voice::Serial by
  // IsVoicePlaying.
  std::array<uint32_t, CHANNEL_COUNT> serials{};
  uint32_t nextSerial = 0;
  MusicHandle currentMusic = 0;
  float musicVolume = 1.0f;
  bool musicHeld = false;  // paused by PauseMusic (as opposed to PauseAll)
  bool allPaused = false;
};

bool SdlAudio::deviceOpen = false;

std::unique_ptr<AudioBackend> Silent(const std::string& reason) {
  spdlog::warn("audio: {}; the game plays without sound", reason);
  return std::make_unique<SilentAudio>();
}

}  // namespace

std::filesystem::path DefaultSoundFont() {
  // The variable's value is returned as it stands, without a check that the file exists.
  if (const char* fromEnvironment = std::getenv("SDL_SOUNDFONTS"); fromEnvironment && *fromEnvironment) {
    return fromEnvironment;
  }
  for (const char* candidate : SOUNDFONT_CANDIDATES) {
    std::error_code error;
    // The overload with an error code does not throw, so an unreadable path just moves on to the
    // next candidate.
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

// The device is opened in stereo, which the left and right panning in PlaySound relies on. Missing
// MIDI support or a missing soundfont is only logged, and effects still play.
std::unique_ptr<AudioBackend> OpenSdlAudio(const SdlAudioOptions& options) {
  if (SdlAudio::deviceOpen) return Silent("the sound device is already open");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return Silent(std::string("no audio driver (") + SDL_GetError() + ")");

  const std::filesystem::path soundFont = options.SoundFont.empty() ? DefaultSoundFont() : options.SoundFont;
  if (!soundFont.empty()) Mix_SetSoundFonts(soundFont.string().c_str());
  KeepSoundFontLoadingOnOneThread();
  const bool midi = (Mix_Init(MIX_INIT_MID) & MIX_INIT_MID) != 0;

  if (Mix_OpenAudio(options.Frequency, MIX_DEFAULT_FORMAT, 2, options.BufferSamples) != 0) {
    // The reason is copied before the clean-up calls, which could replace the mixer's error text.
    const std::string reason = std::string("the sound device cannot be opened (") + Mix_GetError() + ")";
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Silent(reason);
  }
  // Gives the mixer exactly the channels ValidChannel accepts, 0 to CHANNEL_COUNT - 1.
  Mix_AllocateChannels(AudioBackend::CHANNEL_COUNT);
  Mix_ReserveChannels(AudioBackend::RESERVED_CHANNELS);
  SdlAudio::deviceOpen = true;
  if (!midi) {
    spdlog::warn("audio: the mixer has no MIDI support; music stays silent");
  } else if (soundFont.empty()) {
    spdlog::warn("audio: no General MIDI soundfont is installed; music stays silent");
  }
  return std::make_unique<SdlAudio>();
}

}  // namespace lattice::app
