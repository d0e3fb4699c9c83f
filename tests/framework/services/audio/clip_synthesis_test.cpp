/*
 * Checks the synthesized clips by measuring their samples: peak and average level, quiet edges,
 * length and direction of pitch. Small helpers reduce a clip, or a part of it, to one number, and
 * the tests hold that number against a limit. Pitch is judged by counting sign changes, which
 * needs no frequency analysis.
 */
#include "framework/services/audio/clip_synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Foundry::Proto {
namespace {

using lattice::app::PcmSound;

// Decibels relative to the largest 16-bit sample: 32767 gives 0, and a peak of about 23197 gives
// -3. Silence gives minus infinity, so it fails a lower bound.
double Dbfs(double level) {
  return 20.0 * std::log10(level / 32767.0);
}

// The end is cut to the clip's length, and an empty range gives 0.
int PeakOf(const PcmSound& sound, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = from; i < std::min(to, sound.Samples.size()); ++i)
    peak = std::max(peak, std::abs(int{sound.Samples[i]}));
  return peak;
}

// Divides by the number of samples, so the clip must not be empty. The test below asserts that
// before calling it.
double Rms(const PcmSound& sound) {
  double sum = 0;
  for (int16_t sample : sound.Samples)
    sum += static_cast<double>(sample) * sample;
  return std::sqrt(sum / static_cast<double>(sound.Samples.size()));
}

// Sign changes per second in a part of the clip (fractions of its length).
double CrossingRate(const PcmSound& sound, double from, double to) {
  const auto first = static_cast<size_t>(from * static_cast<double>(sound.Samples.size()));
  const auto last = static_cast<size_t>(to * static_cast<double>(sound.Samples.size()));
  int crossings = 0;
  for (size_t i = first + 1; i < last; ++i) {
    // Zero counts as positive, so touching zero from above is no crossing. A plain tone crosses
    // twice per period.
    if ((sound.Samples[i - 1] < 0) != (sound.Samples[i] < 0)) ++crossings;
  }
  // For example, 441 crossings within 4410 samples at 44100 Hz make 4410 per second.
  return crossings * sound.SampleRate / static_cast<double>(last - first);
}

TEST(ClipSynthesis, EveryClipIsShortCleanAndAtItsPeak) {
  for (AudioClipType type : ALL_AUDIO_CLIP_TYPES) {
    SCOPED_TRACE(std::string(AudioClipTypeName(type)));
    const PcmSound sound = SynthesizeClip(type);
    ASSERT_FALSE(sound.Samples.empty());
    EXPECT_EQ(sound.SampleRate, 44100);
    EXPECT_LT(sound.Seconds(), 0.4);
    EXPECT_NEAR(Dbfs(PeakOf(sound, 0, sound.Samples.size())), -3.0, 0.05);
    EXPECT_GT(Dbfs(Rms(sound)), -24.0);  // clearly audible, not a lone spike
    // No click: silence at both ends, and the first and last millisecond still inside the fades.
    EXPECT_EQ(sound.Samples.front(), 0);
    EXPECT_EQ(sound.Samples.back(), 0);
    // 44100 samples per second / 1000, rounded down.
    const size_t millisecond = 44;
    const int peak = PeakOf(sound, 0, sound.Samples.size());
    EXPECT_LT(PeakOf(sound, 0, millisecond), peak / 4);
    EXPECT_LT(PeakOf(sound, sound.Samples.size() - millisecond, sound.Samples.size()), peak / 4);
    EXPECT_EQ(SynthesizeClip(type).Samples, sound.Samples);  // the same every time
  }
}

TEST(ClipSynthesis, LengthsTheArtDirectionNames) {
  EXPECT_NEAR(SynthesizeClip(AudioClipType::UIClick).Seconds(), 0.02, 0.002);
  EXPECT_NEAR(SynthesizeClip(AudioClipType::UIBoop).Seconds(), 0.12, 0.005);
}

TEST(ClipSynthesis, SweepsGoTheirWay) {
  struct Case {
    AudioClipType type;
    bool rises;
  };
  for (const Case& c : {Case{AudioClipType::PlayerJump, true}, Case{AudioClipType::Bling, true},
                        Case{AudioClipType::UICollect, true}, Case{AudioClipType::PlayerDie, false},
                        Case{AudioClipType::UIBoop, false}, Case{AudioClipType::UIGetEliminated, false}}) {
    const PcmSound sound = SynthesizeClip(c.type);
    // Both windows keep clear of the outer 5% of the clip, where the fades lie.
    const double early = CrossingRate(sound, 0.05, 0.3);
    const double late = CrossingRate(sound, 0.7, 0.95);
    if (c.rises) {
      // The margin rejects a flat pitch: from 1000 crossings early on, a rise needs more than 1200
      // late, a fall fewer than about 833.
      EXPECT_GT(late, early * 1.2) << AudioClipTypeName(c.type);
    } else {
      EXPECT_LT(late, early / 1.2) << AudioClipTypeName(c.type);
    }
  }
}

}  // namespace
}  // namespace Foundry::Proto
