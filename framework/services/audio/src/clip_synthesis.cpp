/*
 * Describes each effect as a short list of tones and renders it to samples. SynthesizeClip asks
 * ClipRecipeFor for the recipe, which calls the builder of that type, and passes the result to
 * RenderClip. The builders share no state, so one effect can be retuned without touching the
 * others. Times are in seconds, and a tone's release follows its length: a tone ends at start +
 * length + release. Note and Slide set the common fields; duty and low-pass are set on the tone
 * afterwards.
 */
#include "framework/services/audio/clip_synthesis.h"

namespace Foundry::Proto {

namespace {

using lattice::app::ClipRecipe;
using lattice::app::Envelope;
using lattice::app::NoteHz;
using lattice::app::Tone;
using lattice::app::Wave;

// A held note without a slide.
Tone Note(Wave shape, double start, double length, int midiNote, double gain, Envelope env) {
  // Notes are MIDI numbers: 60 is C4 and 12 steps make an octave, so 84 is C6. Equal start and end
  // pitches keep the note level.
  const double hz = NoteHz(midiNote);
  return {
      .Shape = shape, .Start = start, .Length = length, .StartHz = hz, .EndHz = hz, .Gain = gain, .Env = env};
}

Tone Slide(Wave shape, double start, double length, double fromHz, double toHz, double gain, Envelope env) {
  return {.Shape = shape,
          .Start = start,
          .Length = length,
          .StartHz = fromHz,
          .EndHz = toHz,
          .Gain = gain,
          .Env = env};
}

// Two rising bell notes.
ClipRecipe Bling() {
  // The second note starts at 0.07 s, while the first is still in its release until 0.09 s, so the
  // two run together. Each triangle has a sine at half gain on the same pitch, and the clip ends
  // at 0.07 + 0.12 + 0.1 = 0.29 s.
  const Envelope bell{.Attack = 0.002, .Decay = 0.12, .Sustain = 0.25, .Release = 0.1};
  return {.Tones = {
              Note(Wave::Triangle, 0.0, 0.06, 88, 1.0, {.Attack = 0.002, .Release = 0.03}),  // E6
              Note(Wave::Sine, 0.0, 0.06, 88, 0.5, {.Attack = 0.002, .Release = 0.03}),
              Note(Wave::Triangle, 0.07, 0.12, 95, 1.0, bell),  // B6
              Note(Wave::Sine, 0.07, 0.12, 95, 0.5, bell),
          }};
}

// 20 ms: a filtered tick of noise over a falling blip.
ClipRecipe UIClick() {
  // Both layers last 0.014 + 0.006 = 0.02 s; lengthening either one lengthens the whole click.
  Tone hiss = Slide(Wave::Noise, 0.0, 0.014, 6000, 6000, 0.7,
                    {.Attack = 0.0005, .Decay = 0.01, .Sustain = 0.2, .Release = 0.006});
  hiss.LowpassHz = 3500;
  return {.Tones = {hiss, Slide(Wave::Sine, 0.0, 0.014, 1800, 1100, 1.0,
                                {.Attack = 0.0005, .Decay = 0.012, .Sustain = 0.3, .Release = 0.006})},
          .NoiseSeed = 11};
}

// C6 E6 G6 C7, quick and bright.
ClipRecipe UICollect() {
  ClipRecipe recipe;
  const int notes[] = {84, 88, 91, 96};
  for (int i = 0; i < 4; ++i) {
    // Notes start every 55 ms and sound for 50 + 40 ms, so each tail lies under the next note. The
    // last is held longer and ends at 0.165 + 0.08 + 0.1 = 0.345 s.
    const bool last = i == 3;
    Tone tone = Note(Wave::Square, 0.055 * i, last ? 0.08 : 0.05, notes[i], 0.8,
                     {.Attack = 0.002, .Decay = 0.05, .Sustain = 0.6, .Release = last ? 0.1 : 0.04});
    tone.Duty = 0.25;
    recipe.Tones.push_back(tone);
  }
  return recipe;
}

// Ta-ta-ta-taaa: G5 G5 G5 C6 with a third under the last note.
ClipRecipe UINewCharacter() {
  ClipRecipe recipe;
  // Length and release make 70 ms against a step of 75 ms. The 5 ms of silence separates the
  // strikes, which share one pitch and would otherwise blur.
  const Envelope shortNote{.Attack = 0.003, .Decay = 0.03, .Sustain = 0.7, .Release = 0.015};
  for (int i = 0; i < 3; ++i) {
    Tone tone = Note(Wave::Square, 0.075 * i, 0.055, 79, 0.8, shortNote);
    tone.Duty = 0.33;
    recipe.Tones.push_back(tone);
  }
  const Envelope longNote{.Attack = 0.003, .Decay = 0.06, .Sustain = 0.7, .Release = 0.07};
  // 0.225 is 3 * 0.075, the next step of the same beat. If the step in the loop changes, this
  // start and that of the triangle below must follow.
  Tone top = Note(Wave::Square, 0.225, 0.09, 84, 0.8, longNote);
  top.Duty = 0.33;
  recipe.Tones.push_back(top);
  // 76 is E5, the third of the C chord, eight semitones below the top note.
  recipe.Tones.push_back(Note(Wave::Triangle, 0.225, 0.09, 76, 0.6, longNote));
  return recipe;
}

// A soft low "nope": 120 ms, falling.
ClipRecipe UIBoop() {
  // The sine below runs from 165 to 98 Hz, half of these pitches at both ends, so it stays an
  // octave under the triangle through the slide.
  Tone body = Slide(Wave::Triangle, 0.0, 0.09, 330, 196, 1.0,
                    {.Attack = 0.006, .Decay = 0.06, .Sustain = 0.6, .Release = 0.03});
  body.LowpassHz = 1500;
  return {.Tones = {body, Slide(Wave::Sine, 0.0, 0.09, 165, 98, 0.5, {.Attack = 0.006, .Release = 0.03})}};
}

// A tiny high tick.
ClipRecipe UIFloaterArrive() {
  const Envelope tick{.Attack = 0.001, .Decay = 0.02, .Sustain = 0.3, .Release = 0.03};
  // The triangle doubles both pitches of the sine, an octave above it at a fifth of the gain. Both
  // end after 0.025 + 0.03 = 0.055 s.
  return {.Tones = {Slide(Wave::Sine, 0.0, 0.025, 2400, 3000, 1.0, tick),
                    Slide(Wave::Triangle, 0.0, 0.025, 4800, 6000, 0.2, tick)}};
}

// A short upward square sweep.
ClipRecipe PlayerJump() {
  return {.Tones = {Slide(Wave::Square, 0.0, 0.13, 280, 760, 1.0,
                          {.Attack = 0.003, .Decay = 0.1, .Sustain = 0.8, .Release = 0.03})}};
}

// A pop, then a burst of noise whose pitch falls.
ClipRecipe PlayerDie() {
  // The burst lasts 0.31 s with its release, the sine pop only 0.045 s. Both start at zero, so the
  // pop marks the front of the noise.
  Tone burst = Slide(Wave::Noise, 0.0, 0.26, 3500, 250, 1.0,
                     {.Attack = 0.002, .Decay = 0.2, .Sustain = 0.35, .Release = 0.05});
  burst.LowpassHz = 7000;
  return {.Tones = {burst, Slide(Wave::Sine, 0.0, 0.03, 180, 60, 0.8, {.Attack = 0.001, .Release = 0.015})},
          .NoiseSeed = 7};
}

// A major chord (C5 E5 G5) with a thin C6 on top.
ClipRecipe UIQualify() {
  // The four notes enter 10 ms apart, and each length is shorter by its delay: 0.0 + 0.16 and 0.03
  // + 0.13 both give 0.16 s. They therefore release together; a changed start needs its length
  // changed too.
  const Envelope sting{.Attack = 0.004, .Decay = 0.2, .Sustain = 0.4, .Release = 0.16};
  Tone top = Note(Wave::Square, 0.03, 0.13, 84, 0.4, sting);
  top.Duty = 0.25;
  return {.Tones = {
              Note(Wave::Triangle, 0.0, 0.16, 72, 0.8, sting),
              Note(Wave::Triangle, 0.01, 0.15, 76, 0.8, sting),
              Note(Wave::Triangle, 0.02, 0.14, 79, 0.8, sting),
              top,
          }};
}

// G4 Eb4 C4, falling, with a triangle an octave under.
ClipRecipe UIGetEliminated() {
  ClipRecipe recipe;
  const int notes[] = {67, 63, 60};
  for (int i = 0; i < 3; ++i) {
    const bool last = i == 2;
    // The first two notes last 0.095 + 0.012 = 0.107 s in a step of 0.11 s, which leaves a short
    // gap; the last one rings until 0.38 s.
    const Envelope env{.Attack = 0.003, .Decay = 0.05, .Sustain = 0.7, .Release = last ? 0.06 : 0.012};
    Tone lead = Note(Wave::Square, 0.11 * i, last ? 0.1 : 0.095, notes[i], 0.7, env);
    lead.LowpassHz = 2500;
    recipe.Tones.push_back(lead);
    // Same start, length and envelope as the lead, so the two layers stay in step; 67 - 12 is 55,
    // or G3.
    recipe.Tones.push_back(Note(Wave::Triangle, 0.11 * i, last ? 0.1 : 0.095, notes[i] - 12, 0.6, env));
  }
  return recipe;
}

// A wood block: a short damped knock with a bright edge.
ClipRecipe UICountdownTick() {
  // The lengths are only 3 to 5 ms, so the releases make nearly all of the sound: 50 ms for the
  // main knock, 30 ms for the upper one and 10 ms for this edge.
  Tone edge = Slide(Wave::Noise, 0.0, 0.004, 8000, 8000, 0.3, {.Attack = 0.0005, .Release = 0.01});
  edge.LowpassHz = 5000;
  return {.Tones = {Slide(Wave::Sine, 0.0, 0.005, 1150, 1000, 1.0, {.Attack = 0.001, .Release = 0.05}),
                    Slide(Wave::Sine, 0.0, 0.003, 2600, 2500, 0.3, {.Attack = 0.001, .Release = 0.03}), edge},
          .NoiseSeed = 3};
}

// A bright chord (C5 E5 G5 C6) over a rising whoosh.
ClipRecipe UICountdownGo() {
  ClipRecipe recipe;
  const Envelope chord{.Attack = 0.004, .Decay = 0.15, .Sustain = 0.5, .Release = 0.15};
  for (int note : {72, 76, 79, 84}) {
    Tone tone = Note(Wave::Saw, 0.0, 0.2, note, 0.5, chord);
    tone.LowpassHz = 5000;
    recipe.Tones.push_back(tone);
  }
  // The whoosh swells for 0.15 s, then holds full level until 0.25 s because its sustain is 1.
  // With its release it ends at 0.35 s, together with the chord (0.2 + 0.15).
  Tone whoosh = Slide(Wave::Noise, 0.0, 0.25, 900, 5000, 0.5,
                      {.Attack = 0.15, .Decay = 0.0, .Sustain = 1.0, .Release = 0.1});
  whoosh.LowpassHz = 6000;
  recipe.Tones.push_back(whoosh);
  recipe.NoiseSeed = 5;
  return recipe;
}

}  // namespace

// These names are also the ids of the effects in GameAudio's bank, so changing one changes what
// AudioManager callers must ask for. A value outside the cases gives "?".
std::string_view AudioClipTypeName(AudioClipType type) {
  switch (type) {
    case AudioClipType::Bling:
      return "Bling";
    case AudioClipType::UIClick:
      return "UIClick";
    case AudioClipType::UICollect:
      return "UICollect";
    case AudioClipType::UINewCharacter:
      return "UINewCharacter";
    case AudioClipType::UIBoop:
      return "UIBoop";
    case AudioClipType::UIFloaterArrive:
      return "UIFloaterArrive";
    case AudioClipType::PlayerJump:
      return "PlayerJump";
    case AudioClipType::PlayerDie:
      return "PlayerDie";
    case AudioClipType::UIQualify:
      return "UIQualify";
    case AudioClipType::UIGetEliminated:
      return "UIGetEliminated";
    case AudioClipType::UICountdownTick:
      return "UICountdownTick";
    case AudioClipType::UICountdownGo:
      return "UICountdownGo";
  }
  return "?";
}

// A type without a case here gets a recipe with no tones.
ClipRecipe ClipRecipeFor(AudioClipType type) {
  switch (type) {
    case AudioClipType::Bling:
      return Bling();
    case AudioClipType::UIClick:
      return UIClick();
    case AudioClipType::UICollect:
      return UICollect();
    case AudioClipType::UINewCharacter:
      return UINewCharacter();
    case AudioClipType::UIBoop:
      return UIBoop();
    case AudioClipType::UIFloaterArrive:
      return UIFloaterArrive();
    case AudioClipType::PlayerJump:
      return PlayerJump();
    case AudioClipType::PlayerDie:
      return PlayerDie();
    case AudioClipType::UIQualify:
      return UIQualify();
    case AudioClipType::UIGetEliminated:
      return UIGetEliminated();
    case AudioClipType::UICountdownTick:
      return UICountdownTick();
    case AudioClipType::UICountdownGo:
      return UICountdownGo();
  }
  return {};
}

// Renders anew on each call; LoadMetaAudio calls it once per type and keeps the device's handle.
lattice::app::PcmSound SynthesizeClip(AudioClipType type) {
  return lattice::app::RenderClip(ClipRecipeFor(type));
}

}  // namespace Foundry::Proto
