/*
 * Checks MetaAudioManager by the calls it makes on the recording device. A table of short scripts
 * covers the playback rules: interface sounds share channel 0, and a change of track stops the
 * music before it plays the next. The other tests cover an unset track, the single live instance,
 * and the switches shared with AudioManager, through the store or through a live manager.
 */
#include "framework/services/audio/meta_audio_manager.h"

#include <gtest/gtest.h>

#include <functional>

#include "audio_fixture.h"
#include "framework/services/audio/audio_manager.h"

namespace Foundry::Proto {
namespace {

using MetaAudioManagerTest = AudioTest;

// The steps run on a freshly made manager, and the expected list has to match everything the
// device recorded, in order.
struct Rule {
  const char* name;
  std::function<void(MetaAudioManager&, lattice::app::RecordingAudio&)> steps;
  Calls expected;
};

TEST_F(MetaAudioManagerTest, FollowsItsPlaybackRules) {
  const Rule rules[] = {
      {"a new interface sound cuts off the one playing",
       [](MetaAudioManager& m, auto&) {
         // The volumes 0.60 and 0.70 come from the fixture's entries. Had the second UIClick entry
         // won, the record would show UIBoop at 1.00.
         m.PlaySFX(AudioClipType::UIClick);
         m.PlaySFX(AudioClipType::UIBoop);
       },
       {"PlaySound UIClick channel 0 once volume 0.60", "StopChannel 0",
        "PlaySound UIBoop channel 0 once volume 0.70"}},
      {"a finished sound is not stopped again",
       [](MetaAudioManager& m, auto& a) {
         m.PlaySFX(AudioClipType::UIClick);
         // Makes the recorder treat the channel as idle, so the next sound finds nothing to cut
         // off.
         a.FinishChannel(0);
         m.PlaySFX(AudioClipType::UIClick);
       },
       {"PlaySound UIClick channel 0 once volume 0.60", "PlaySound UIClick channel 0 once volume 0.60"}},
      {"a type without an entry plays nothing",
       [](MetaAudioManager& m, auto&) { m.PlaySFX(AudioClipType::PlayerDie); },
       {}},
      {"the menu shown twice leaves its track running",
       [](MetaAudioManager& m, auto&) {
         // The first call stops the music even though none is playing; the second finds its own
         // track running and makes no call.
         m.PlayMetaMusic();
         m.PlayMetaMusic();
       },
       {"StopMusic", "PlayMusic menu loop"}},
      {"after a match the menu track starts again from its beginning",
       [](MetaAudioManager& m, auto&) {
         m.PlayMetaMusic();
         m.PlayCoreMusic();
         m.PlayMetaMusic();
       },
       {"StopMusic", "PlayMusic menu loop", "StopMusic", "PlayMusic match loop", "StopMusic",
        "PlayMusic menu loop"}},
      {"a track fading out is started again",
       [](MetaAudioManager& m, auto& a) {
         m.PlayMetaMusic();
         // The menu track is still the last one asked for, but a fading track does not count as
         // playing, so the next request is not skipped.
         a.FadeOutMusic(0.5);
         m.PlayMetaMusic();
       },
       {"StopMusic", "PlayMusic menu loop", "FadeOutMusic 0.50", "StopMusic", "PlayMusic menu loop"}},
      {"StopMusic and StopSFX stop their players",
       [](MetaAudioManager& m, auto&) {
         m.PlaySFX(AudioClipType::UIClick);
         m.StopSFX();
         m.PlayCoreMusic();
         m.StopMusic();
       },
       {"PlaySound UIClick channel 0 once volume 0.60", "StopChannel 0", "StopMusic", "PlayMusic match loop",
        "StopMusic"}},
  };
  for (const Rule& rule : rules) {
    // The device is shared by all rules: sounds left over from the previous one would add stops or
    // suppress a start.
    audio.StopMusic();
    audio.StopAllSounds();
    audio.ClearCalls();
    // Lives for one pass only. Create returns null while another manager exists, so the previous
    // one has to be gone by now.
    std::unique_ptr<MetaAudioManager> manager = MetaAudioManager::Create(audio, Settings());
    ASSERT_TRUE(manager);
    rule.steps(*manager, audio);
    EXPECT_EQ(audio.PlaybackCalls(), rule.expected) << rule.name;
  }
}

TEST_F(MetaAudioManagerTest, AnUnsetTrackLeavesTheMusicStopped) {
  MetaAudioSettings settings = Settings();
  settings.metaMusic = 0;
  const auto manager = MetaAudioManager::Create(audio, settings);
  manager->PlayCoreMusic();
  manager->PlayMetaMusic();
  // The last StopMusic is the menu request: it ends the match track and then has nothing to play.
  EXPECT_EQ(audio.PlaybackCalls(), (Calls{"StopMusic", "PlayMusic match loop", "StopMusic"}));
  EXPECT_FALSE(audio.IsMusicPlaying());
}

TEST_F(MetaAudioManagerTest, OneLivesAtATimeAndCallsWithoutItDoNothing) {
  MetaAudioManager::Instance().PlaySFX(AudioClipType::UIClick);  // before it exists
  EXPECT_FALSE(MetaAudioManager::HasInstance());
  {
    const auto first = MetaAudioManager::Create(audio, Settings());
    // The refused second manager does not displace the first, which stays the instance.
    EXPECT_EQ(MetaAudioManager::Create(audio, Settings()), nullptr);
    EXPECT_EQ(&MetaAudioManager::Instance(), first.get());
    MetaAudioManager::Instance().PlayMetaMusic();
  }
  EXPECT_FALSE(MetaAudioManager::HasInstance());
  MetaAudioManager::Instance().PlaySFX(AudioClipType::UIClick);  // after it is gone
  MetaAudioManager::Instance().PlayCoreMusic();
  // Only the request made while the manager lived reached the device.
  EXPECT_EQ(audio.PlaybackCalls(), (Calls{"StopMusic", "PlayMusic menu loop"}));
}

TEST_F(MetaAudioManagerTest, ThePlayersSwitchesSilenceIt) {
  // No AudioManager lives yet, so the switches are read from the store.
  store->SetInt(AudioManager::SFX_KEY, 0);
  store->SetInt(AudioManager::MUSIC_KEY, 0);
  const auto manager = MetaAudioManager::Create(audio, Settings());
  manager->PlaySFX(AudioClipType::UIClick);
  manager->PlayMetaMusic();
  // Not even a StopMusic, yet the request for the menu track is remembered.
  EXPECT_EQ(audio.PlaybackCalls(), Calls{});

  // Music switched on in the settings: the menu track the game asked for starts.
  AudioManager settings(audio, {});
  // This manager's bank is empty, so the track that starts can only come from the
  // MetaAudioManager.
  settings.SetMusicOn(true);
  EXPECT_EQ(audio.PlaybackCalls(), (Calls{"StopMusic", "PlayMusic menu loop"}));
  audio.ClearCalls();
  settings.SetSfxOn(true);
  manager->PlaySFX(AudioClipType::UIClick);
  // A single click: unlike music, an effect refused while the switch was off is not made up for
  // later.
  EXPECT_EQ(audio.PlaybackCalls(), Calls{"PlaySound UIClick channel 0 once volume 0.60"});
}

}  // namespace
}  // namespace Foundry::Proto
