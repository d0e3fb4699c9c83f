/*
 * Renders short clips with RenderClip and measures the samples instead of comparing them with
 * stored sound. CrossingRate estimates pitch from sign changes and Peak gives the loudest sample;
 * OneTone builds the recipe that most tests start from.
 */
#include "engine/app/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lattice::app {
namespace {

// Sign changes per second between two points of the clip (in seconds).
double CrossingRate(const PcmSound& sound, double from, double to) {
  const auto first = static_cast<size_t>(from * sound.SampleRate);
  // The end is held to the clip's length, so a window past the end is cut short and not read out
  // of bounds.
  const auto last = std::min(sound.Samples.size(), static_cast<size_t>(to * sound.SampleRate));
  int crossings = 0;
  for (size_t i = first + 1; i < last; ++i) {
    // Zero counts as positive, so a silent stretch adds no crossings.
    if ((sound.Samples[i - 1] < 0) != (sound.Samples[i] < 0)) ++crossings;
  }
  return crossings / (to - from);
}

int Peak(const PcmSound& sound) {
  int peak = 0;
  // Widened to int first, since the magnitude of -32768 does not fit in 16 bits.
  for (int16_t sample : sound.Samples)
    peak = std::max(peak, std::abs(int{sample}));
  return peak;
}

ClipRecipe OneTone(Wave shape, double fromHz, double toHz, double length = 0.2) {
  return {
      .Tones = {
          {.Shape = shape, .Length = length, .StartHz = fromHz, .EndHz = toHz, .Env = {.Release = 0.01}}}};
}

TEST(RenderClip, EveryWaveSoundsAtItsPitch) {
  // A periodic wave crosses zero twice per period; noise takes a new random value every half period, so
  // it changes sign about once per period.
  for (Wave shape : {Wave::Square, Wave::Saw, Wave::Triangle, Wave::Sine, Wave::Noise}) {
    const PcmSound sound = RenderClip(OneTone(shape, 440, 440));
    // The window leaves out 0.02 s at each end of the 0.2 s tone, away from where the sound fades.
    const double rate = CrossingRate(sound, 0.02, 0.18);
    const double expected = shape == Wave::Noise ? 440.0 : 880.0;
    const double tolerance = shape == Wave::Noise ? 0.15 : 0.03;
    EXPECT_NEAR(rate / expected, 1.0, tolerance) << static_cast<int>(shape);
  }
}

TEST(RenderClip, StartsAndEndsAtSilenceAndPeaksWhereAsked) {
  for (double peakDbfs : {-3.0, -6.0}) {
    ClipRecipe recipe = OneTone(Wave::Square, 220, 220);
    recipe.PeakDbfs = peakDbfs;
    const PcmSound sound = RenderClip(recipe);
    ASSERT_FALSE(sound.Samples.empty());
    EXPECT_EQ(sound.Samples.front(), 0);
    EXPECT_EQ(sound.Samples.back(), 0);
    // For -6 dB the peak should be near 32767 * 10^(-0.3), about 16422.
    EXPECT_NEAR(20.0 * std::log10(Peak(sound) / 32767.0), peakDbfs, 0.01);
    EXPECT_NEAR(sound.Seconds(), 0.21, 0.001);  // length plus release
  }
}

TEST(RenderClip, SlidesBetweenItsPitches) {
  const PcmSound up = RenderClip(OneTone(Wave::Sine, 300, 1200, 0.3));
  // The slide is exponential, a factor of 4 over 0.3 s. The middle of the first 0.03 s is 5% of
  // the way, so about 322 Hz is expected there; halving the crossings gives periods.
  EXPECT_NEAR(CrossingRate(up, 0.0, 0.03) / 2, 300 * std::pow(4.0, 0.05), 40);
  EXPECT_NEAR(CrossingRate(up, 0.27, 0.3) / 2, 1200 * std::pow(4.0, -0.05), 80);
}

TEST(RenderClip, NothingToPlayGivesAnEmptySound) {
  EXPECT_TRUE(RenderClip({}).Samples.empty());
  ClipRecipe silent = OneTone(Wave::Sine, 440, 440);
  silent.Tones[0].Gain = 0;
  EXPECT_TRUE(RenderClip(silent).Samples.empty());
}

}  // namespace
}  // namespace lattice::app
