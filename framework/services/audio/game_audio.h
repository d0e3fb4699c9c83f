// GameAudio: the game's sound and vibration, set up once by the app. It opens the sound device (silent
// when there is none) and the haptics, synthesizes the effects, loads the menu and match tracks from
// content/music/, makes the live MetaAudioManager and hands the Vibrator its device. The app loop calls
// Update once per frame and PauseAll/ResumeAll when the app goes to the background and comes back.
#pragma once

#include <filesystem>
#include <memory>

#include "engine/app/audio.h"
#include "engine/app/haptics.h"
#include "engine/app/sdl/sdl_audio.h"
#include "framework/services/audio/audio_manager.h"
#include "framework/services/audio/meta_audio_manager.h"

namespace Foundry::Proto {

// The music sits this far under the effects.
inline constexpr double MUSIC_MIX_DECIBELS = -12.0;
inline constexpr const char* MENU_TRACK_FILE = "music/menu_theme.mid";
inline constexpr const char* MATCH_TRACK_FILE = "music/match_theme.mid";
inline constexpr const char* MENU_TRACK_ID = "Menu";
inline constexpr const char* MATCH_TRACK_ID = "Match";

// The volume of each effect in the mix (project data).
float ClipVolume(AudioClipType type);

// Loads the effects and the two tracks into the backend. A track that does not load stays unset (its
// file is named in the log) and the menus go on in silence.
MetaAudioSettings LoadMetaAudio(lattice::app::AudioBackend& backend, const std::filesystem::path& contentDir);

class GameAudio {
 public:
  // The real device (SDL_mixer) and haptics (SDL).
  static std::unique_ptr<GameAudio> Open(const std::filesystem::path& contentDir,
                                         const lattice::app::SdlAudioOptions& options = {});
  // No sound and no vibration, nothing loaded from disk but the track names (headless runs, --mute).
  static std::unique_ptr<GameAudio> Silent(const std::filesystem::path& contentDir);
  // On given devices (tests use the recording ones).
  GameAudio(std::unique_ptr<lattice::app::AudioBackend> backend,
            std::unique_ptr<lattice::app::Haptics> haptics, const std::filesystem::path& contentDir);
  ~GameAudio();
  GameAudio(const GameAudio&) = delete;
  GameAudio& operator=(const GameAudio&) = delete;

  lattice::app::AudioBackend& Backend() { return *backend; }
  lattice::app::Haptics& Haptics() { return *haptics; }
  // The menu player this set-up made; the inert stand-in when another one was already live.
  MetaAudioManager& Meta() { return meta ? *meta : MetaAudioManager::Instance(); }
  // The effects by their AudioClipType names and the tracks as "Menu" and "Match", for an AudioManager.
  const AudioBank& Bank() const { return bank; }

  void Update(double unscaledDelta);
  void PauseAll();
  void ResumeAll();

 private:
  std::unique_ptr<lattice::app::AudioBackend> backend;
  std::unique_ptr<lattice::app::Haptics> haptics;
  std::unique_ptr<MetaAudioManager> meta;
  AudioBank bank;
};

}  // namespace Foundry::Proto
