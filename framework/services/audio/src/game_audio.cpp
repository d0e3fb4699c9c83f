/*
 * Builds the sound set-up on one device and takes it down again. The constructor sets the music
 * volume, loads effects and tracks, copies their handles into a bank for AudioManager, then passes
 * the settings to the menu player. Both players thus use the same handles, which belong to this
 * device. The menu player and the Vibrator's service are claimed only if free, and the destructor
 * gives back only its own.
 */
#include "framework/services/audio/game_audio.h"

#include <spdlog/spdlog.h>

#include "engine/app/sdl/sdl_haptics.h"
#include "framework/services/audio/clip_synthesis.h"
#include "framework/services/audio/vibrator.h"

namespace Foundry::Proto {

// The volume travels in MetaAudioClip alone. The bank holds bare handles, so AudioManager does not
// apply it.
float ClipVolume(AudioClipType type) {
  switch (type) {
    case AudioClipType::UIClick:
      return 0.6f;
    case AudioClipType::UIFloaterArrive:
      return 0.5f;
    case AudioClipType::PlayerJump:
      return 0.55f;
    case AudioClipType::UIBoop:
      return 0.7f;
    case AudioClipType::UICountdownTick:
      return 0.8f;
    case AudioClipType::UINewCharacter:
    case AudioClipType::UICountdownGo:
    case AudioClipType::UIGetEliminated:
      return 0.9f;
    default:
      return 0.8f;
  }
}

MetaAudioSettings LoadMetaAudio(lattice::app::AudioBackend& backend,
                                const std::filesystem::path& contentDir) {
  MetaAudioSettings settings;
  for (AudioClipType type : ALL_AUDIO_CLIP_TYPES) {
    const lattice::app::SoundHandle clip = backend.LoadSound(SynthesizeClip(type), AudioClipTypeName(type));
    // An effect that did not load gets no entry, so PlaySFX finds nothing and the bank lacks its
    // name.
    if (clip != 0) settings.clips.push_back({type, clip, ClipVolume(type)});
  }
  settings.metaMusic = backend.LoadMusic(contentDir / MENU_TRACK_FILE);
  settings.coreMusic = backend.LoadMusic(contentDir / MATCH_TRACK_FILE);
  return settings;
}

std::unique_ptr<GameAudio> GameAudio::Open(const std::filesystem::path& contentDir,
                                           const lattice::app::SdlAudioOptions& options) {
  return std::make_unique<GameAudio>(lattice::app::OpenSdlAudio(options), lattice::app::OpenSdlHaptics(),
                                     contentDir);
}

std::unique_ptr<GameAudio> GameAudio::Silent(const std::filesystem::path& contentDir) {
  return std::make_unique<GameAudio>(std::make_unique<lattice::app::SilentAudio>(),
                                     std::make_unique<lattice::app::RecordingHaptics>(), contentDir);
}

GameAudio::GameAudio(std::unique_ptr<lattice::app::AudioBackend> audio,
                     std::unique_ptr<lattice::app::Haptics> buzz, const std::filesystem::path& contentDir)
    : backend(std::move(audio)), haptics(std::move(buzz)) {
  // -12 dB is a gain of about 0.25. AudioManager's advert fade starts from this volume and returns
  // to it.
  backend->SetMusicVolume(lattice::app::DecibelsToGain(MUSIC_MIX_DECIBELS));
  MetaAudioSettings settings = LoadMetaAudio(*backend, contentDir);
  // The bank is filled before the settings are moved into the menu player, which empties the clip
  // list.
  for (const MetaAudioClip& entry : settings.clips) {
    bank.sounds.emplace(AudioClipTypeName(entry.audioClipType), entry.clip);
  }
  if (settings.metaMusic != 0) bank.music.emplace(MENU_TRACK_ID, settings.metaMusic);
  if (settings.coreMusic != 0) bank.music.emplace(MATCH_TRACK_ID, settings.coreMusic);
  meta = MetaAudioManager::Create(*backend, std::move(settings));
  if (!meta) spdlog::warn("audio: a menu audio player is already live; this set-up adds none");
  if (Vibrator::Service() == nullptr) Vibrator::SetService(haptics.get());
}

GameAudio::~GameAudio() {
  // The service is withdrawn while the haptics still exist, or the Vibrator would keep a dangling
  // pointer.
  if (Vibrator::Service() == haptics.get()) Vibrator::SetService(nullptr);
  meta.reset();
  backend->StopAllSounds();
  backend->StopMusic();
}

void GameAudio::Update(double unscaledDelta) {
  AudioManager::Instance().Update(unscaledDelta);
}

void GameAudio::PauseAll() {
  backend->PauseAll();
}

void GameAudio::ResumeAll() {
  backend->ResumeAll();
}

}  // namespace Foundry::Proto
