/*
 * Renders short sound clips from a recipe of tones. RenderClip sizes one buffer of doubles to fit
 * the latest tone end, lets MixTone add each tone to it, then fades the edges and scales the sum
 * to the wanted peak as 16-bit samples. A tone passes through an oscillator, an optional low-pass
 * and an envelope. All tones draw from one NoiseSource, so the same recipe gives the same noise,
 * but the order of its tones matters.
 */
#include "engine/app/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lattice::app {

namespace {

constexpr double FULL_SCALE = 32767.0;

// The correction that rounds a step of a naive oscillator into a band-limited one (phase t in [0, 1),
// per-sample phase increment dt).
double PolyBlep(double t, double dt) {
  // Just after the step the result is -1, and just before it +1. For a jump from -1 to 1 at phase
  // 0, both sides thus meet at the midpoint 0.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Level at t seconds after the tone's start; the release begins at length. It falls from the level
// reached by then: with Attack 0.1 and length 0.05 it starts at 0.5, not at Sustain.
double EnvelopeLevel(const Envelope& env, double t, double length) {
  auto held = [&env](double at) {
    if (at < env.Attack) return env.Attack > 0 ? at / env.Attack : 1.0;
    at -= env.Attack;
    if (at < env.Decay) return 1.0 - (1.0 - env.Sustain) * (at / env.Decay);
    return env.Sustain;
  };
  if (t < length) return held(t);
  if (env.Release <= 0) return 0.0;
  const double released = t - length;
  if (released >= env.Release) return 0.0;
  return held(length) * (1.0 - released / env.Release);
}

class NoiseSource {
 public:
  // A xorshift state of 0 would stay 0 for good, so a zero seed is replaced.
  explicit NoiseSource(uint32_t seed) : state(seed != 0 ? seed : 0x9E3779B9u) {}
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483647.5 - 1.0;
  }

 private:
  uint32_t state;
};

void MixTone(const Tone& tone, int sampleRate, NoiseSource& noise, std::vector<double>& mix) {
  const double rate = sampleRate;
  const double total = tone.Length + std::max(tone.Env.Release, 0.0);
  const auto first = static_cast<size_t>(std::lround(std::max(tone.Start, 0.0) * rate));
  const auto count = static_cast<size_t>(std::ceil(total * rate));
  // The pitch glides by equal ratios: from 200 to 800 Hz the ratio is 4, and halfway the tone is
  // at 200 * 4^0.5 = 400 Hz. Unless both ends are positive, the pitch stays at StartHz.
  const double ratio = tone.StartHz > 0 && tone.EndHz > 0 ? tone.EndHz / tone.StartHz : 1.0;
  const double lowpass =
      tone.LowpassHz > 0 ? 1.0 - std::exp(-2.0 * std::numbers::pi * tone.LowpassHz / rate) : 1.0;
  double phase = 0.0;
  // Drawn for every shape, so even a sine tone shifts the noise of the tones after it.
  double held = noise.Next();
  double stage1 = 0.0;
  double stage2 = 0.0;
  for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double progress = tone.Length > 0 ? std::min(t / tone.Length, 1.0) : 1.0;
    const double hz = tone.StartHz * std::pow(ratio, progress);
    const double dt = std::clamp(hz / rate, 0.0, 0.5);
    double value = 0.0;
    switch (tone.Shape) {
      case Wave::Square: {
        const double duty = std::clamp(tone.Duty, 0.05, 0.95);
        value = phase < duty ? 1.0 : -1.0;
        value += PolyBlep(phase, dt);
        // Moves the falling edge to phase 0 for the correction: with duty 0.25, phase 0.25 becomes
        // 0.
        value -= PolyBlep(std::fmod(phase + 1.0 - duty, 1.0), dt);
        break;
      }
      case Wave::Saw:
        value = 2.0 * phase - 1.0 - PolyBlep(phase, dt);
        break;
      case Wave::Triangle:
        value = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
        break;
      case Wave::Sine:
        value = std::sin(2.0 * std::numbers::pi * phase);
        break;
      case Wave::Noise:
        value = held;
        break;
    }
    // Noise takes a new value every half period, so its "pitch" is the rate of change.
    double next = phase + (tone.Shape == Wave::Noise ? 2.0 * dt : dt);
    if (next >= 1.0) {
      next -= std::floor(next);
      if (tone.Shape == Wave::Noise) held = noise.Next();
    }
    phase = next;
    // Two equal one-pole stages in a row give a steeper cut than one.
    stage1 += lowpass * (value - stage1);
    stage2 += lowpass * (stage1 - stage2);
    const double filtered = tone.LowpassHz > 0 ? stage2 : value;
    mix[first + i] += filtered * tone.Gain * EnvelopeLevel(tone.Env, t, tone.Length);
  }
}

}  // namespace

// MIDI note 69 is 440 Hz and twelve notes make an octave, so 81 gives 880 Hz.
double NoteHz(int midiNote) {
  return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}

PcmSound RenderClip(const ClipRecipe& recipe) {
  PcmSound sound;
  sound.SampleRate = recipe.SampleRate;
  if (recipe.Tones.empty() || recipe.SampleRate <= 0) return sound;

  const double rate = recipe.SampleRate;
  double end = 2.0 * recipe.FadeSeconds;
  for (const Tone& tone : recipe.Tones) {
    end = std::max(end, std::max(tone.Start, 0.0) + tone.Length + std::max(tone.Env.Release, 0.0));
  }
  std::vector<double> mix(static_cast<size_t>(std::ceil(end * rate)), 0.0);
  NoiseSource noise(recipe.NoiseSeed);
  for (const Tone& tone : recipe.Tones)
    MixTone(tone, recipe.SampleRate, noise, mix);

  // Fades reach exactly 0 at the first and the last sample.
  const size_t fade = std::min(mix.size() / 2, static_cast<size_t>(std::lround(recipe.FadeSeconds * rate)));
  for (size_t i = 0; i < fade; ++i) {
    const double gain = static_cast<double>(i) / static_cast<double>(fade);
    mix[i] *= gain;
    mix[mix.size() - 1 - i] *= gain;
  }

  double peak = 0.0;
  for (double value : mix)
    peak = std::max(peak, std::abs(value));
  // A silent mix has no peak to scale by and returns without samples.
  if (peak <= 0.0) return sound;
  // A PeakDbfs of 0 puts the loudest sample at 32767, and -6 at about 16422. Measuring after the
  // fades keeps this exact.
  const double scale = std::pow(10.0, recipe.PeakDbfs / 20.0) * FULL_SCALE / peak;
  sound.Samples.reserve(mix.size());
  for (double value : mix) {
    sound.Samples.push_back(static_cast<int16_t>(std::clamp(std::lround(value * scale), -32767L, 32767L)));
  }
  return sound;
}

}  // namespace lattice::app
