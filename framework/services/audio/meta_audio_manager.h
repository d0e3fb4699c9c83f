// MetaAudioManager: the game's small audio player for the menus and the match interface. Every sound is
// named by an AudioClipType; which clip and volume it means, and the menu and match tracks, are project
// data (MetaAudioSettings, built by LoadGameAudio in game_audio.h). One interface sound plays at a time
// on its own channel; music plays on the device's one music stream.
//
// One live object at a time, owned by the app (it lives across scenes). Instance() is that object, or an
// inert stand-in while none lives, so a call made before it exists or after it is gone does nothing.
// The player's switches ("Sfx", "Music": see AudioManager) silence it.
#pragma once

#include <memory>
#include <vector>

#include "engine/app/audio.h"
#include "framework/services/audio/audio_clip_type.h"

namespace Foundry::Proto {

struct MetaAudioClip {
  AudioClipType audioClipType = AudioClipType::Bling;
  lattice::app::SoundHandle clip = 0;
  float volume = 1.0f;  // 0 to 1
};

struct MetaAudioSettings {
  lattice::app::MusicHandle metaMusic = 0;  // the menu track; 0 when unset
  lattice::app::MusicHandle coreMusic = 0;  // the match track; 0 when unset
  std::vector<MetaAudioClip> clips;         // the first entry of a type wins
};

class MetaAudioManager {
 public:
  // The channel of the interface sounds (reserved: other sounds never take it).
  static constexpr int SFX_CHANNEL = 0;
  static_assert(SFX_CHANNEL < lattice::app::AudioBackend::RESERVED_CHANNELS);

  // Makes the live player. Null when one already lives: the new one is not made, the live one stays.
  static std::unique_ptr<MetaAudioManager> Create(lattice::app::AudioBackend& backend,
                                                  MetaAudioSettings settings);
  ~MetaAudioManager();
  MetaAudioManager(const MetaAudioManager&) = delete;
  MetaAudioManager& operator=(const MetaAudioManager&) = delete;

  static MetaAudioManager& Instance();
  static bool HasInstance();

  // Plays the clip of that type once, cutting off the interface sound before it. Nothing for a type
  // without an entry, or with sounds switched off.
  void PlaySFX(AudioClipType type);
  // The menu track (main menu shown) and the match track (match start): a track already playing goes on;
  // otherwise the music stops and the track starts from its beginning, looping. An unset track leaves
  // the music stopped. With music switched off the track is remembered and starts when it comes on.
  void PlayMetaMusic();
  void PlayCoreMusic();
  void StopMusic();
  void StopSFX();

  // Music was switched back on: the track last asked for starts again.
  void RestoreMusic();

  bool IsLive() const { return backend != nullptr; }

 private:
  MetaAudioManager() = default;  // the inert stand-in
  MetaAudioManager(lattice::app::AudioBackend& backend, MetaAudioSettings settings);
  void PlayTrack(lattice::app::MusicHandle track);

  lattice::app::AudioBackend* backend = nullptr;
  lattice::app::MusicHandle metaMusic = 0;
  lattice::app::MusicHandle coreMusic = 0;
  std::vector<MetaAudioClip> clips;
  int sfxSource = SFX_CHANNEL;
  lattice::app::MusicHandle wantedMusic = 0;  // the track last asked for; 0 after StopMusic

  static inline MetaAudioManager* instance = nullptr;
};

}  // namespace Foundry::Proto
