// A small chiptune synthesizer for the game's sound effects: a clip is a list of tones (oscillator,
// ADSR envelope, exponential pitch slide, optional low-pass), mixed, faded in and out so it starts and
// ends at silence, and normalised to a target peak. Rendering is a pure function of the recipe: the same
// recipe gives the same samples on every machine that rounds doubles the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/app/audio.h"

namespace lattice::app {

enum class Wave {
  Square,  // pulse with the tone's duty cycle (band-limited edges)
  Saw,     // rising ramp (band-limited edge)
  Triangle,
  Sine,
  Noise,  // white noise held for half a period: higher pitch, brighter hiss
};

// Times in seconds, levels in [0, 1].
struct Envelope {
  double Attack = 0.002;  // silence to full
  double Decay = 0.0;     // full to Sustain
  double Sustain = 1.0;   // level held until the tone's Length ends
  double Release = 0.02;  // to silence after Length
};

struct Tone {
  Wave Shape = Wave::Square;
  double Start = 0.0;   // seconds from the clip's start
  double Length = 0.1;  // seconds held before the release
  double StartHz = 440.0;
  double EndHz = 440.0;  // reached at the end of Length, exponentially; held through the release
  double Gain = 1.0;     // relative to the clip's other tones
  double Duty = 0.5;     // Square only: the fraction of a period spent high
  double LowpassHz = 0;  // two one-pole low-pass stages at this corner; 0 leaves the tone open
  Envelope Env;
};

struct ClipRecipe {
  std::vector<Tone> Tones;
  int SampleRate = 44100;
  double PeakDbfs = -3.0;      // the loudest sample after normalisation
  double FadeSeconds = 0.005;  // linear fade at each end
  uint32_t NoiseSeed = 1;      // seeds Wave::Noise
};

// Mono 16-bit samples: as long as the last tone's release (and at least two fades), the first and last
// samples 0, the peak at PeakDbfs. An empty recipe or a silent mix gives an empty sound.
PcmSound RenderClip(const ClipRecipe& recipe);

// The frequency of a note (A4 = 440 Hz, MIDI note 69).
double NoteHz(int midiNote);

}  // namespace lattice::app
