/*
 * Checks that Vibrator's static calls reach the haptics device set as its service, and that the
 * player's switch silences them whether it comes from a live AudioManager or straight from the
 * store. The recorded calls are compared as text.
 */
#include "framework/services/audio/vibrator.h"

#include <gtest/gtest.h>

#include <optional>

#include "audio_fixture.h"
#include "framework/services/audio/audio_manager.h"

namespace Foundry::Proto {
namespace {

class VibratorTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    Vibrator::SetService(&haptics);
  }
  void TearDown() override {
    // The service is a plain pointer to a member of this fixture, so it is cleared before the
    // fixture is destroyed.
    Vibrator::SetService(nullptr);
    AudioTest::TearDown();
  }
  lattice::app::RecordingHaptics haptics;
};

TEST_F(VibratorTest, BuzzesForItsTypeUnlessThePlayerSwitchedItOff) {
  struct Case {
    const char* name;
    bool managerLive;
    std::optional<bool> stored;  // "Vibrate" in the store; nullopt: absent
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a fresh installation vibrates",
       false,
       std::nullopt,
       {"Vibrate 50 ms", "Vibrate 100 ms", "DefaultVibrate"}},
      {"with a manager and vibration on", true, true, {"Vibrate 50 ms", "Vibrate 100 ms", "DefaultVibrate"}},
      {"with a manager and vibration off", true, false, {}},
      {"vibration switched off with no manager live", false, false, {}},
  };
  for (const Case& c : cases) {
    // Removes the previous case's switch, so that an absent value really means no key.
    store->DeleteAll();
    if (c.stored) store->SetInt(AudioManager::VIBRATE_KEY, *c.stored ? 1 : 0);
    haptics.Clear();
    // Ends with each pass, so the next case can run without a manager. It is built after the
    // switch has been stored.
    std::optional<AudioManager> manager;
    if (c.managerLive) manager.emplace(audio, AudioBank{});
    Vibrator::Vibrate(Vibrator::VibrateType::Weak);
    Vibrator::Vibrate(Vibrator::VibrateType::Strong);
    Vibrator::StandardVibrate();
    EXPECT_EQ(std::vector<std::string>(haptics.Calls().begin(), haptics.Calls().end()), c.expected) << c.name;
  }
}

TEST_F(VibratorTest, WithoutADeviceNothingHappens) {
  Vibrator::SetService(nullptr);
  Vibrator::Vibrate(Vibrator::VibrateType::Strong);
  Vibrator::StandardVibrate();
  // The recorder still exists but is no longer the service, so a count of 0 shows that nothing was
  // sent to it.
  EXPECT_EQ(haptics.Count(), 0u);
  EXPECT_EQ(static_cast<int>(Vibrator::VibrateType::Weak), 1519);
  EXPECT_EQ(static_cast<int>(Vibrator::VibrateType::Strong), 1520);
}

}  // namespace
}  // namespace Foundry::Proto
