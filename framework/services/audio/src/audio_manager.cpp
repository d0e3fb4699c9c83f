/*
 * Plays a scene's music and effects by string id on a shared device and keeps the player's three
 * switches. Ids are looked up in the bank given at construction; the music id last asked for is
 * remembered even with music off, so that switching it on can start that track. Around an advert
 * the music is in one of two states: fading, with time left in adFadeLeft, or paused, with
 * pausedForAd set. OnStartPlayingAd enters the first, Update moves it to the second, and
 * CancelAdFade undoes either. Update has to run each frame for the fade to advance.
 */
#include "framework/services/audio/audio_manager.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/app/preference_store.h"
#include "framework/data/player_prefs_bool.h"
#include "framework/services/audio/meta_audio_manager.h"

namespace Foundry::Proto {

namespace {

// With no store, as with a key never saved, the switch counts as on.
bool StoredSwitch(const char* key) {
  if (!lattice::PreferenceStore::HasCurrent()) return true;
  return PlayerPrefsBool::Get(key, true);
}

}  // namespace

// The device is borrowed: it must outlive this object, whose destructor still calls it.
AudioManager::AudioManager(lattice::app::AudioBackend& audio, AudioBank sounds)
    : backend(&audio),
      bank(std::move(sounds)),
      vibrateOn(StoredSwitch(VIBRATE_KEY)),
      musicOn(StoredSwitch(MUSIC_KEY)),
      sfxOn(StoredSwitch(SFX_KEY)) {}

AudioManager::AudioManager(StandIn) : SceneSingleton(Unlisted{}) {}

AudioManager::~AudioManager() {
  if (backend == nullptr) return;
  // A scene's sounds end with it; an advert's fade must not leave the music silent.
  for (auto& [id, looping] : loopingSounds)
    backend->StopVoice(looping.voice);
  CancelAdFade();
}

AudioManager& AudioManager::Instance() {
  static AudioManager standIn{StandIn{}};
  AudioManager* live = Current();
  return live != nullptr ? *live : standIn;
}

bool AudioManager::SfxEnabled() {
  const AudioManager* live = Current();
  return live != nullptr ? live->sfxOn : StoredSwitch(SFX_KEY);
}

bool AudioManager::MusicEnabled() {
  const AudioManager* live = Current();
  return live != nullptr ? live->musicOn : StoredSwitch(MUSIC_KEY);
}

bool AudioManager::VibrationEnabled() {
  const AudioManager* live = Current();
  return live != nullptr ? live->vibrateOn : StoredSwitch(VIBRATE_KEY);
}

// The caller has already changed its own field, so a switch that cannot be saved still holds for
// this manager.
void AudioManager::StoreSwitch(const char* key, bool on) {
  if (!lattice::PreferenceStore::HasCurrent()) {
    spdlog::warn("audio: no preference store, the switch '{}' is not saved", key);
    return;
  }
  PlayerPrefsBool::Set(key, on);
  std::string error;
  if (!lattice::PreferenceStore::Current().Save(&error)) {
    spdlog::warn("audio: the switch '{}' could not be saved: {}", key, error);
  }
}

void AudioManager::SetVibrateOn(bool on) {
  if (backend == nullptr) return;
  vibrateOn = on;
  StoreSwitch(VIBRATE_KEY, on);
}

// musicOn changes first because PlayMusic and RestoreMusic both check it. Switching off keeps
// currentMusicId, so the scene's track can return; with no such id the menu player's last track is
// asked for instead.
void AudioManager::SetMusicOn(bool on) {
  if (backend == nullptr) return;
  musicOn = on;
  StoreSwitch(MUSIC_KEY, on);
  if (!on) {
    FadeAllMusic();
  } else if (!currentMusicId.empty()) {
    PlayMusic(currentMusicId);
  } else {
    MetaAudioManager::Instance().RestoreMusic();
  }
}

void AudioManager::SetSfxOn(bool on) {
  if (backend == nullptr) return;
  sfxOn = on;
  StoreSwitch(SFX_KEY, on);
  if (!on) StopAllSfx();
}

void AudioManager::PlayMusic(const std::string& id) {
  if (backend == nullptr) return;
  currentMusicId = id;
  if (!musicOn) return;
  const auto track = bank.music.find(id);
  if (track == bank.music.end()) return;
  // Without this a new track would start at the lowered volume and the next Update would go on
  // fading it.
  CancelAdFade();
  backend->PlayMusic(track->second, true);
}

void AudioManager::StopMusic(const std::string& id) {
  if (backend == nullptr) return;
  const auto track = bank.music.find(id);
  if (track != bank.music.end() && backend->CurrentMusic() == track->second) {
    CancelAdFade();
    backend->StopMusic();
  }
  if (id == currentMusicId) currentMusicId.clear();
}

void AudioManager::StopAllMusic() {
  if (backend == nullptr) return;
  currentMusicId.clear();
  FadeAllMusic();
}

// Puts the advert's volume change back before fading, so the next track does not inherit it. The
// paused case needs no volume call, since Update restored the volume when it paused.
void AudioManager::FadeAllMusic() {
  if (pausedForAd) {
    // Already silent: resuming it only to fade it out would be heard.
    pausedForAd = false;
    backend->StopMusic();
    return;
  }
  CancelAdFade();
  backend->FadeOutMusic(MUSIC_FADE_SECONDS);
}

void AudioManager::PlaySound(const std::string& id) {
  if (backend == nullptr || id.empty() || !sfxOn) return;
  const auto sound = bank.sounds.find(id);
  if (sound == bank.sounds.end()) return;
  backend->PlaySound(sound->second, {});
}

// Volume halves at HALF_VOLUME_DISTANCE and is a quarter at three times that, as 1 / (1 + 3).
// Volume and pan are fixed when the sound starts; later moves of the listener do not change them.
void AudioManager::PlaySound3D(const std::string& id, lattice::app::Vec2 position) {
  if (backend == nullptr || id.empty() || !sfxOn) return;
  const auto sound = bank.sounds.find(id);
  if (sound == bank.sounds.end()) return;
  const lattice::app::Vec2 offset = position - listener;
  const float distance = std::hypot(offset.X, offset.Y);
  backend->PlaySound(sound->second, {.Volume = 1.0f / (1.0f + distance / HALF_VOLUME_DISTANCE),
                                     .Pan = std::clamp(offset.X / PAN_DISTANCE, -1.0f, 1.0f)});
}

void AudioManager::PlaySoundLooped(const std::string& id) {
  if (backend == nullptr || id.empty() || !sfxOn) return;
  auto looping = loopingSounds.find(id);
  if (looping == loopingSounds.end()) {
    const auto sound = bank.sounds.find(id);
    if (sound == bank.sounds.end()) return;
    looping = loopingSounds.emplace(id, LoopingSound{sound->second, {}}).first;
  }
  // A repeated call adds no second voice while the first still plays; a voice that has ended is
  // started again in the same entry.
  if (!backend->IsVoicePlaying(looping->second.voice)) {
    looping->second.voice = backend->PlaySound(looping->second.sound, {.Loop = true});
  }
}

void AudioManager::StopSoundLooped(const std::string& id) {
  if (backend == nullptr || id.empty() || !sfxOn) return;
  const auto looping = loopingSounds.find(id);
  if (looping == loopingSounds.end()) return;
  backend->StopVoice(looping->second.voice);
  loopingSounds.erase(looping);
}

void AudioManager::StopAllSfx() {
  if (backend == nullptr) return;
  backend->StopAllSounds();
}

bool AudioManager::HasSound(std::string_view id) const {
  return bank.sounds.contains(id);
}

void AudioManager::OnStartPlayingAd(std::string_view, std::string_view) {
  if (backend == nullptr || !musicOn || currentMusicId.empty()) return;
  // A second advert start during the fade is ignored, or volumeBeforeAd would take the
  // half-lowered volume as the one to restore.
  if (!backend->IsMusicPlaying() || backend->IsMusicPaused() || adFadeLeft > 0) return;
  volumeBeforeAd = backend->MusicVolume();
  adFadeLeft = MUSIC_FADE_SECONDS;
}

void AudioManager::OnAdShown(std::string_view, std::string_view) {
  if (backend == nullptr) return;
  // Read before CancelAdFade clears both states. If the music was held, the cancel has already
  // brought it back; only otherwise may a track that stopped need a new start.
  const bool held = pausedForAd || adFadeLeft > 0;
  CancelAdFade();
  if (held || !musicOn || currentMusicId.empty() || backend->IsMusicPlaying()) return;
  PlayMusic(currentMusicId);
}

void AudioManager::CancelAdFade() {
  if (adFadeLeft > 0) backend->SetMusicVolume(volumeBeforeAd);
  if (pausedForAd) backend->ResumeMusic();
  adFadeLeft = 0;
  pausedForAd = false;
}

void AudioManager::Update(double unscaledDelta) {
  if (backend == nullptr || adFadeLeft <= 0) return;
  // A negative delta counts as zero, so the fade never grows longer. With half the time left, a
  // volume of 0.25 before the advert becomes 0.125.
  adFadeLeft -= std::max(unscaledDelta, 0.0);
  if (adFadeLeft > 0) {
    backend->SetMusicVolume(volumeBeforeAd * static_cast<float>(adFadeLeft / MUSIC_FADE_SECONDS));
    return;
  }
  adFadeLeft = 0;
  // Pausing comes before the volume goes back up, or the end of the fade would be heard as a jump
  // to full volume.
  backend->PauseMusic();
  backend->SetMusicVolume(volumeBeforeAd);
  pausedForAd = true;
}

}  // namespace Foundry::Proto
