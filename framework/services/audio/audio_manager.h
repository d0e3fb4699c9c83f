// AudioManager: the client framework's general audio service, with the player's persisted switches for
// music, sounds and vibration, a bank of sounds and music by id, one-shot, positional and looping sounds,
// and hooks that hold the music while an advert plays.
//
// A scene object: the scene that wants it makes it and it lives as long as that scene. Instance() is the
// first live one, or an inert stand-in while none lives (calls through it do nothing). The switches are
// what the player chose: the live manager's values, or the stored preferences when none lives, so the
// menu player and the vibrator respect them too (SfxEnabled, MusicEnabled, VibrationEnabled).
//
// Update(unscaledDelta) must run once per frame: it drives the advert's music fade.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/app/audio.h"
#include "engine/app/geometry.h"
#include "framework/data/singleton.h"

namespace Foundry::Proto {

// The audio toolkit's banks: what each id names.
struct AudioBank {
  std::map<std::string, lattice::app::SoundHandle, std::less<>> sounds;
  std::map<std::string, lattice::app::MusicHandle, std::less<>> music;
};

class AudioManager : public SceneSingleton<AudioManager> {
 public:
  static constexpr const char* VIBRATE_KEY = "Vibrate";
  static constexpr const char* MUSIC_KEY = "Music";
  static constexpr const char* SFX_KEY = "Sfx";
  static constexpr double MUSIC_FADE_SECONDS = 0.5;
  // Positional sounds: full left or right this far from the listener, half as loud at this distance.
  static constexpr float PAN_DISTANCE = 12.0f;          // world units
  static constexpr float HALF_VOLUME_DISTANCE = 10.0f;  // world units

  // Reads the three switches from the preference store (each on when absent).
  AudioManager(lattice::app::AudioBackend& backend, AudioBank bank);
  ~AudioManager();

  static AudioManager& Instance();
  static bool HasInstance() { return SceneSingleton::HasInstance(); }

  static bool SfxEnabled();
  static bool MusicEnabled();
  static bool VibrationEnabled();

  bool VibrateOn() const { return vibrateOn; }
  bool MusicOn() const { return musicOn; }
  bool SfxOn() const { return sfxOn; }
  // Store the new value and flush the store at once. Music off stops all music with a 0.5 s fade (music
  // on plays the current track again); sounds off stops every sound.
  void SetVibrateOn(bool on);
  void SetMusicOn(bool on);
  void SetSfxOn(bool on);

  // Makes `id` the current track and, with music on, plays it from its start (looping).
  void PlayMusic(const std::string& id);
  // Stops that track if it is the one playing; it is no longer the current track.
  void StopMusic(const std::string& id);
  // Fades all music out over 0.5 s; no track is current afterwards.
  void StopAllMusic();
  const std::string& CurrentMusicId() const { return currentMusicId; }

  // Sounds play only with a non-empty id and sounds on.
  void PlaySound(const std::string& id);
  // Panned and quieter with the distance from the listener (world units).
  void PlaySound3D(const std::string& id, lattice::app::Vec2 position);
  void SetListenerPosition(lattice::app::Vec2 position) { listener = position; }
  // One loop per id: a second call while it plays does nothing.
  void PlaySoundLooped(const std::string& id);
  void StopSoundLooped(const std::string& id);
  void StopAllSfx();
  bool HasSound(std::string_view id) const;

  // An advert starts: with music on and a current track, the track fades out over 0.5 s and pauses.
  void OnStartPlayingAd(std::string_view placement, std::string_view networkName);
  // The advert is over: the current track plays again.
  void OnAdShown(std::string_view placement, std::string_view networkName);

  void Update(double unscaledDelta);

  bool IsLive() const { return backend != nullptr; }

 private:
  struct LoopingSound {
    lattice::app::SoundHandle sound = 0;
    lattice::app::Voice voice;
  };
  struct StandIn {};
  explicit AudioManager(StandIn);
  void StoreSwitch(const char* key, bool on);
  void FadeAllMusic();
  void CancelAdFade();

  lattice::app::AudioBackend* backend = nullptr;
  AudioBank bank;
  bool vibrateOn = true;
  bool musicOn = true;
  bool sfxOn = true;
  std::string currentMusicId;
  std::map<std::string, LoopingSound, std::less<>> loopingSounds;
  lattice::app::Vec2 listener;
  double adFadeLeft = 0;     // seconds of the advert's fade still to go; 0 when none runs
  float volumeBeforeAd = 1;  // the music volume the fade started from
  bool pausedForAd = false;
};

}  // namespace Foundry::Proto
