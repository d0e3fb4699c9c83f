#include "framework/services/audio/meta_audio_manager.h"

#include <algorithm>

#include "framework/services/audio/audio_manager.h"

namespace Foundry::Proto {

std::unique_ptr<MetaAudioManager> MetaAudioManager::Create(lattice::app::AudioBackend& backend,
                                                           MetaAudioSettings settings) {
  if (instance != nullptr) return nullptr;
  std::unique_ptr<MetaAudioManager> manager(new MetaAudioManager(backend, std::move(settings)));
  instance = manager.get();
  return manager;
}

MetaAudioManager::MetaAudioManager(lattice::app::AudioBackend& audio, MetaAudioSettings settings)
    : backend(&audio),
      metaMusic(settings.metaMusic),
      coreMusic(settings.coreMusic),
      clips(std::move(settings.clips)) {}

MetaAudioManager::~MetaAudioManager() {
  if (instance == this) instance = nullptr;
}

MetaAudioManager& MetaAudioManager::Instance() {
  static MetaAudioManager standIn;
  return instance != nullptr ? *instance : standIn;
}

bool MetaAudioManager::HasInstance() {
  return instance != nullptr;
}

void MetaAudioManager::PlaySFX(AudioClipType type) {
  if (backend == nullptr || !AudioManager::SfxEnabled()) return;
  // The first match wins, so a later duplicate of a type is never played.
  const auto entry = std::find_if(clips.begin(), clips.end(),
                                  [type](const MetaAudioClip& c) { return c.audioClipType == type; });
  if (entry == clips.end()) return;
  if (backend->IsChannelPlaying(sfxSource)) backend->StopChannel(sfxSource);
  backend->PlaySound(entry->clip, {.Channel = sfxSource, .Loop = false, .Volume = entry->volume});
}

void MetaAudioManager::PlayMetaMusic() {
  PlayTrack(metaMusic);
}

void MetaAudioManager::PlayCoreMusic() {
  PlayTrack(coreMusic);
}

void MetaAudioManager::PlayTrack(lattice::app::MusicHandle track) {
  if (backend == nullptr) return;
  // Recorded before the switch is checked, so RestoreMusic can start a track asked for while music
  // was off. An unset track records 0, which leaves nothing to restore.
  wantedMusic = track;
  if (!AudioManager::MusicEnabled()) return;
  // Reached also when the right track is current but no longer playing; it then starts over.
  if (track != 0 && backend->CurrentMusic() == track && backend->IsMusicPlaying()) return;
  backend->StopMusic();
  if (track != 0) backend->PlayMusic(track, true);
}

void MetaAudioManager::StopMusic() {
  if (backend == nullptr) return;
  wantedMusic = 0;
  backend->StopMusic();
}

void MetaAudioManager::StopSFX() {
  if (backend == nullptr) return;
  backend->StopChannel(sfxSource);
}

void MetaAudioManager::RestoreMusic() {
  if (backend == nullptr || wantedMusic == 0) return;
  PlayTrack(wantedMusic);
}

}  // namespace Foundry::Proto
