// The game's sound effects, synthesized: one recipe per AudioClipType (short, cheerful chiptune shapes;
// see shared art direction), rendered at 44.1 kHz mono, peaking at -3 dBFS.
#pragma once

#include "engine/app/audio.h"
#include "engine/app/synth.h"
#include "framework/services/audio/audio_clip_type.h"

namespace Foundry::Proto {

lattice::app::ClipRecipe ClipRecipeFor(AudioClipType type);
lattice::app::PcmSound SynthesizeClip(AudioClipType type);

}  // namespace Foundry::Proto
