/*
 * Runs an AudioManager against the recording device and compares the device's whole list of
 * playback calls, in order, with the expected strings, so one extra or missing call fails a test.
 * The fixture's preference store is the current one, so integers written to it before a manager is
 * built act as the player's switches. Other checks read the manager's state, the static queries
 * that work without a manager, and the store's file opened afresh.
 */
#include "framework/services/audio/audio_manager.h"

#include <gtest/gtest.h>

#include "audio_fixture.h"

namespace Foundry::Proto {
namespace {

class AudioManagerTest : public AudioTest {
 protected:
  // The ids differ from the names the clips were loaded under: a recorded "UIClick" for the id
  // "click" shows that the bank was searched and its handle passed to the device.
  AudioBank Bank() const {
    return {.sounds = {{"click", click}, {"jump", jump}}, .music = {{"menu", menu}, {"match", match}}};
  }
};

TEST_F(AudioManagerTest, AFreshInstallationHasEverythingOn) {
  AudioManager manager(audio, Bank());
  EXPECT_TRUE(manager.VibrateOn());
  EXPECT_TRUE(manager.MusicOn());
  EXPECT_TRUE(manager.SfxOn());
}

TEST_F(AudioManagerTest, ReadsTheStoredSwitches) {
  store->SetInt(AudioManager::VIBRATE_KEY, 0);
  store->SetInt(AudioManager::MUSIC_KEY, 1);
  // A negative number counts as off, like 0. A plain test for non-zero would read -2 as on.
  store->SetInt(AudioManager::SFX_KEY, -2);
  AudioManager manager(audio, Bank());
  EXPECT_FALSE(manager.VibrateOn());
  EXPECT_TRUE(manager.MusicOn());
  EXPECT_FALSE(manager.SfxOn());
}

TEST_F(AudioManagerTest, TheSettersStoreAndFlushAtOnce) {
  struct Case {
    void (AudioManager::*set)(bool);
    const char* key;
  };
  for (const Case& c : {Case{&AudioManager::SetVibrateOn, AudioManager::VIBRATE_KEY},
                        Case{&AudioManager::SetMusicOn, AudioManager::MUSIC_KEY},
                        Case{&AudioManager::SetSfxOn, AudioManager::SFX_KEY}}) {
    // Off comes first because a missing key already means on. Writing 0 and then 1 makes both
    // passes a real change that has to reach the file.
    for (bool on : {false, true}) {
      {
        AudioManager manager(audio, Bank());
        (manager.*c.set)(on);
        // Checked while the manager is still alive, so it is the setter that flushes and not the
        // destructor.
        EXPECT_FALSE(store->HasUnsavedChanges()) << c.key;
      }
      // What another process would read from the file.
      auto reader = lattice::PreferenceStore::Open(folder / lattice::PreferenceStore::FILE_NAME);
      // The fallback of -1 matches neither expected value, so a key missing from the file fails
      // too.
      EXPECT_EQ(reader->GetInt(c.key, -1), on ? 1 : 0) << c.key;
    }
  }
}

TEST_F(AudioManagerTest, SwitchingOffSilencesAndOnBringsTheMusicBack) {
  AudioManager manager(audio, Bank());
  manager.PlayMusic("menu");
  manager.PlaySoundLooped("jump");
  manager.SetMusicOn(false);
  manager.SetSfxOn(false);
  // No time has passed since the fade was asked for: a track fading out already counts as not
  // playing.
  EXPECT_FALSE(audio.IsMusicPlaying());
  manager.PlayMusic("match");  // remembered, not played
  manager.PlaySound("click");
  manager.SetMusicOn(true);
  // Music off fades over half a second, while effects off stops every sound at once. The click
  // leaves no entry, and switching music on starts "match", the last track asked for, instead of
  // "menu".
  EXPECT_EQ(audio.PlaybackCalls(),
            (Calls{"PlayMusic menu loop", "PlaySound PlayerJump channel 1 loop volume 1.00",
                   "FadeOutMusic 0.50", "StopAllSounds", "PlayMusic match loop"}));
}

TEST_F(AudioManagerTest, MusicById) {
  AudioManager manager(audio, Bank());
  manager.PlayMusic("menu");
  manager.StopMusic("match");  // not the one playing
  EXPECT_TRUE(audio.IsMusicPlaying());
  // Stopping by id cuts the track at once, whereas StopAllMusic below fades it over 0.5 seconds.
  // Both leave the current id empty.
  manager.StopMusic("menu");
  EXPECT_EQ(manager.CurrentMusicId(), "");
  // An unknown id reaches the device with no call at all, not even a stop.
  manager.PlayMusic("nothing-by-that-name");
  manager.PlayMusic("match");
  manager.StopAllMusic();
  EXPECT_EQ(manager.CurrentMusicId(), "");
  EXPECT_EQ(audio.PlaybackCalls(),
            (Calls{"PlayMusic menu loop", "StopMusic", "PlayMusic match loop", "FadeOutMusic 0.50"}));
}

TEST_F(AudioManagerTest, SoundsNeedAnIdAndSoundsOn) {
  AudioManager manager(audio, Bank());
  manager.PlaySound("");
  manager.PlaySound("unknown");
  manager.PlaySound("click");
  manager.SetListenerPosition({10, 0});
  manager.PlaySound3D("click", {22, 0});  // 12 units to the right
  // At the listener's own position the sound plays at full volume and the record shows no pan.
  manager.PlaySound3D("click", {10, 0});
  EXPECT_TRUE(manager.HasSound("jump"));
  EXPECT_FALSE(manager.HasSound("unknown"));
  // None of the sounds has finished, so each takes the next channel: 1, 2, 3. The empty and
  // unknown ids use up no channel.
  EXPECT_EQ(audio.PlaybackCalls(), (Calls{"PlaySound UIClick channel 1 once volume 1.00",
                                          "PlaySound UIClick channel 2 once volume 0.45 pan 1.00",
                                          "PlaySound UIClick channel 3 once volume 1.00"}));
}

TEST_F(AudioManagerTest, OneLoopPerId) {
  AudioManager manager(audio, Bank());
  manager.PlaySoundLooped("jump");
  manager.PlaySoundLooped("jump");  // already looping
  manager.StopSoundLooped("jump");
  manager.StopSoundLooped("jump");  // forgotten already
  manager.PlaySoundLooped("jump");
  manager.PlaySoundLooped("unknown");
  EXPECT_EQ(audio.PlaybackCalls(),
            (Calls{"PlaySound PlayerJump channel 1 loop volume 1.00", "StopVoice channel 1",
                   "PlaySound PlayerJump channel 1 loop volume 1.00"}));
  // Stops the voice without going through StopSoundLooped. A remembered loop blocks a new start
  // only while its voice still plays, otherwise the sound could never come back.
  manager.StopAllSfx();
  audio.ClearCalls();
  manager.PlaySoundLooped("jump");  // stopped from outside: played again
  EXPECT_EQ(audio.PlaybackCalls(), Calls{"PlaySound PlayerJump channel 1 loop volume 1.00"});
}

TEST_F(AudioManagerTest, AnAdvertHoldsTheMusicWithAFade) {
  AudioManager manager(audio, Bank());
  audio.SetMusicVolume(0.8f);
  manager.PlayMusic("menu");
  manager.OnStartPlayingAd("interstitial", "network");
  // Half of a 0.5 second fade: 0.8 * (1 - 0.25 / 0.5) = 0.4.
  manager.Update(0.25);
  EXPECT_FLOAT_EQ(audio.MusicVolume(), 0.4f);
  // 0.55 seconds in total passes the end of the fade. The music is paused and its volume put back
  // to 0.8, so that resuming needs no fade of its own.
  manager.Update(0.3);
  EXPECT_TRUE(audio.IsMusicPaused());
  EXPECT_FLOAT_EQ(audio.MusicVolume(), 0.8f);
  manager.OnAdShown("interstitial", "network");
  EXPECT_FALSE(audio.IsMusicPaused());
  EXPECT_EQ(audio.PlaybackCalls(), (Calls{"PlayMusic menu loop", "PauseMusic", "ResumeMusic"}));

  // Shown before the fade ended: the volume comes back at once.
  manager.OnStartPlayingAd("interstitial", "network");
  // Still inside the fade, so the music was never paused and only its volume has to be restored.
  manager.Update(0.1);
  manager.OnAdShown("interstitial", "network");
  EXPECT_FLOAT_EQ(audio.MusicVolume(), 0.8f);
  EXPECT_TRUE(audio.IsMusicPlaying());
}

TEST_F(AudioManagerTest, WithoutALiveManagerTheStoredSwitchesCount) {
  EXPECT_FALSE(AudioManager::HasInstance());
  AudioManager::Instance().PlaySound("click");  // the stand-in does nothing
  AudioManager::Instance().SetMusicOn(false);
  EXPECT_TRUE(AudioManager::MusicEnabled());
  store->SetInt(AudioManager::MUSIC_KEY, 0);
  EXPECT_FALSE(AudioManager::MusicEnabled());
  {
    AudioManager manager(audio, Bank());
    EXPECT_EQ(&AudioManager::Instance(), &manager);
    // Stored as well as applied, which is why effects stay off below once this manager is gone.
    manager.SetSfxOn(false);
    EXPECT_FALSE(AudioManager::SfxEnabled());
  }
  EXPECT_FALSE(AudioManager::HasInstance());
  EXPECT_FALSE(AudioManager::SfxEnabled());  // stored
  lattice::PreferenceStore::SetCurrent(nullptr);
  EXPECT_TRUE(AudioManager::SfxEnabled());  // no store at all: the defaults
  EXPECT_EQ(audio.PlaybackCalls(), Calls{"StopAllSounds"});
}

}  // namespace
}  // namespace Foundry::Proto
