#include "engine/app/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "engine/app/log_capture.h"
#include "engine/app/sdl/sdl_haptics.h"
#include "engine/app/synth.h"

namespace lattice::app {
namespace {

PcmSound Beep(double seconds) {
  return RenderClip(
      {.Tones = {{.Shape = Wave::Square, .Length = seconds, .StartHz = 660, .EndHz = 660, .Env = {}}}});
}

// Lets the mixer run for a while (the dummy driver consumes sound in real time).
void Frames(int count) {
  for (int i = 0; i < count; ++i)
    SDL_Delay(16);
}

// Waits (up to two seconds, for a loaded machine) until the condition holds.
template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 125 && !condition(); ++i)
    SDL_Delay(16);
  return condition();
}

TEST(SdlAudio, PlaysSoundsOnChannelsWithTheDummyDriver) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::unique_ptr<AudioBackend> audio = OpenSdlAudio();
  ASSERT_EQ(audio->Name(), "sdl_mixer");
  const SoundHandle shortBeep = audio->LoadSound(Beep(0.05), "short");
  const SoundHandle longBeep = audio->LoadSound(Beep(2.0), "long");
  ASSERT_NE(shortBeep, 0u);
  EXPECT_EQ(audio->LoadSound({}, "empty"), 0u);
  EXPECT_EQ(audio->LoadSoundFile("/nonexistent.wav"), 0u);

  // Channel 0 is reserved: a free pick never takes it.
  const Voice once = audio->PlaySound(shortBeep, {});
  EXPECT_GE(once.Channel, AudioBackend::RESERVED_CHANNELS);
  const Voice named = audio->PlaySound(longBeep, {.Channel = 0, .Volume = 0.5f, .Pan = -0.5f});
  EXPECT_EQ(named.Channel, 0);
  EXPECT_TRUE(audio->IsVoicePlaying(once));
  EXPECT_TRUE(Eventually([&] { return !audio->IsVoicePlaying(once); }));  // ended by itself
  EXPECT_TRUE(audio->IsChannelPlaying(0));

  // A channel taken over by another sound no longer plays the first voice.
  const Voice replaced = audio->PlaySound(shortBeep, {.Channel = 0});
  EXPECT_FALSE(audio->IsVoicePlaying(named));
  EXPECT_TRUE(audio->IsVoicePlaying(replaced));

  // In the background everything holds, and goes on afterwards.
  const Voice looped = audio->PlaySound(shortBeep, {.Loop = true});
  audio->PauseAll();
  Frames(10);
  EXPECT_TRUE(audio->IsVoicePlaying(replaced));
  audio->ResumeAll();
  EXPECT_TRUE(Eventually([&] { return !audio->IsVoicePlaying(replaced); }));
  EXPECT_TRUE(audio->IsVoicePlaying(looped));
  audio->StopVoice(looped);
  EXPECT_FALSE(audio->IsVoicePlaying(looped));
}

TEST(SdlAudio, NoDeviceMeansSilenceAndOneLogLine) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  LogCapture log;
  const std::unique_ptr<AudioBackend> audio = OpenSdlAudio();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(audio->Name(), "silent");
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains("warning", "without sound"));
  const SoundHandle sound = audio->LoadSound(Beep(0.1), "beep");
  EXPECT_NE(sound, 0u);
  EXPECT_FALSE(audio->PlaySound(sound, {}).Valid());
}

TEST(SdlHaptics, WithoutADeviceRequestsAreRecorded) {
  const std::unique_ptr<Haptics> haptics = OpenSdlHaptics();
  haptics->Vibrate(50);  // a machine without a rumble device: nothing happens, nothing fails
  haptics->DefaultVibrate();
  EXPECT_FALSE(haptics->Name().empty());
}

}  // namespace
}  // namespace lattice::app
