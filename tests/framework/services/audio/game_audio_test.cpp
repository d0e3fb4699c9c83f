/*
 * Builds GameAudio over a recording device, a silent one and the real SDL mixer, and checks what
 * it loads, which services it makes reachable and how playback responds. GameAudio owns its
 * device, so the tests look at the device only while the game object lives. The recorder answers
 * at once, but the real mixer needs time to pass, hence the delays and bounded waits in the last
 * test.
 */
#include "framework/services/audio/game_audio.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "engine/app/recording_audio.h"
#include "framework/services/audio/vibrator.h"

namespace Foundry::Proto {
namespace {

TEST(GameAudio, LoadsTheEffectsAndTracksAndMakesTheServices) {
  auto recording = std::make_unique<lattice::app::RecordingAudio>();
  // Taken before the pointer is moved away. The object itself stays where it is, but it dies with
  // the game, so this reference must not be used after the inner block.
  lattice::app::RecordingAudio& audio = *recording;
  {
    GameAudio game(std::move(recording), std::make_unique<lattice::app::RecordingHaptics>(),
                   LATTICE_CONTENT_DIR);
    EXPECT_TRUE(MetaAudioManager::HasInstance());
    EXPECT_EQ(&game.Meta(), &MetaAudioManager::Instance());
    EXPECT_EQ(Vibrator::Service(), &game.Haptics());
    // 10^(-12 / 20) is about 0.251.
    EXPECT_NEAR(audio.MusicVolume(), 0.25, 0.01);  // -12 dB under the effects
    EXPECT_EQ(game.Bank().sounds.size(), ALL_AUDIO_CLIP_TYPES.size());
    EXPECT_EQ(game.Bank().music.size(), 2u);

    game.Meta().PlayMetaMusic();
    game.Meta().PlaySFX(AudioClipType::UICountdownGo);
    EXPECT_EQ(audio.MusicName(audio.CurrentMusic()), "menu_theme");
    EXPECT_EQ(audio.SoundName(audio.ChannelSound(MetaAudioManager::SFX_CHANNEL)), "UICountdownGo");
    game.PauseAll();
    EXPECT_TRUE(audio.IsAllPaused());
    game.ResumeAll();
  }
  // Destroying the game withdraws both services, so later callers find no dangling pointer.
  EXPECT_FALSE(MetaAudioManager::HasInstance());
  EXPECT_EQ(Vibrator::Service(), nullptr);
}

TEST(GameAudio, AMissingTrackLeavesItUnset) {
  const auto empty = std::filesystem::temp_directory_path() / "no-content-here";
  auto recording = std::make_unique<lattice::app::RecordingAudio>();
  lattice::app::RecordingAudio& audio = *recording;
  GameAudio game(std::move(recording), std::make_unique<lattice::app::RecordingHaptics>(), empty);
  // A track that fails to load gets no entry at all, instead of an entry with an empty handle.
  EXPECT_TRUE(game.Bank().music.empty());
  game.Meta().PlayCoreMusic();
  EXPECT_FALSE(audio.IsMusicPlaying());
}

TEST(GameAudio, SilentTakesEveryCall) {
  const std::unique_ptr<GameAudio> game = GameAudio::Silent(LATTICE_CONTENT_DIR);
  EXPECT_EQ(game->Backend().Name(), "silent");
  game->Meta().PlayMetaMusic();
  game->Meta().PlaySFX(AudioClipType::UIClick);
  game->PauseAll();
  game->ResumeAll();
  EXPECT_FALSE(game->Backend().IsMusicPlaying());
}

// The real device through SDL's dummy driver: the mixer opens, loads the generated MIDI through
// FluidSynth and a synthesized effect, and plays them for a few frames.
TEST(GameAudio, PlaysMidiAndEffectsThroughTheRealMixer) {
  // Must come before Open, because SDL reads the variable when it starts its audio. The 1 replaces
  // a value that is already set.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::unique_ptr<GameAudio> game = GameAudio::Open(LATTICE_CONTENT_DIR);
  lattice::app::AudioBackend& audio = game->Backend();
  ASSERT_EQ(audio.Name(), "sdl_mixer");
  ASSERT_EQ(game->Bank().music.size(), 2u) << "the music did not load (FluidSynth or the soundfont missing?)";

  game->Meta().PlayCoreMusic();
  game->Meta().PlaySFX(AudioClipType::PlayerJump);
  EXPECT_TRUE(audio.IsChannelPlaying(MetaAudioManager::SFX_CHANNEL));
  // Thirty delays of 16 ms give about half a second, and the track must keep playing throughout.
  for (int frame = 0; frame < 30; ++frame) {
    game->Update(1.0 / 60);
    SDL_Delay(16);
    EXPECT_TRUE(audio.IsMusicPlaying()) << frame;
  }
  // Waits at most 1.6 seconds. Clips are shorter than 0.4 seconds, so the limit is reached only
  // when the channel fails to end.
  for (int wait = 0; wait < 100 && audio.IsChannelPlaying(MetaAudioManager::SFX_CHANNEL); ++wait)
    SDL_Delay(16);
  EXPECT_FALSE(audio.IsChannelPlaying(MetaAudioManager::SFX_CHANNEL));  // the jump is over

  game->PauseAll();
  SDL_Delay(50);
  // Paused music still counts as playing.
  EXPECT_TRUE(audio.IsMusicPlaying());
  game->ResumeAll();
  game->Meta().PlayMetaMusic();
  EXPECT_EQ(audio.CurrentMusic(), game->Bank().music.at(MENU_TRACK_ID));
  audio.FadeOutMusic(0.05);
  EXPECT_FALSE(audio.IsMusicPlaying());
  // The fading track stops counting as playing at once, but stays the current music until the fade
  // ends on the mixer's side, so its handle is polled.
  for (int wait = 0; wait < 100 && audio.CurrentMusic() != 0; ++wait)
    SDL_Delay(16);
  EXPECT_EQ(audio.CurrentMusic(), 0u);
}

}  // namespace
}  // namespace Foundry::Proto
