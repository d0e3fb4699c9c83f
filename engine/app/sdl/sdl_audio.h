// The sound device through SDL2_mixer: effects on mixer channels, music (MIDI through FluidSynth with a
// General MIDI soundfont, or any file the mixer reads) on its music stream.
//
// OpenSdlAudio never fails: when the mixer cannot open (no device), it logs one line and returns a
// SilentAudio, so the game goes on without sound. One SDL_mixer device exists at a time; it closes when
// the returned backend is destroyed (before SDL_Quit).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/app/audio.h"

namespace lattice::app {

struct SdlAudioOptions {
  int Frequency = 44100;     // samples per second
  int BufferSamples = 1024;  // per mixing pass: ~23 ms at 44.1 kHz
  // The soundfont for MIDI. Empty: SDL_SOUNDFONTS when the environment sets it, else the first General
  // MIDI soundfont found among Debian's (FluidR3_GM.sf2, then default-GM.sf2, then TimGM6mb.sf2).
  std::filesystem::path SoundFont;
};

std::unique_ptr<AudioBackend> OpenSdlAudio(const SdlAudioOptions& options = {});

// The soundfont OpenSdlAudio would use with empty options (empty when none is installed).
std::filesystem::path DefaultSoundFont();

}  // namespace lattice::app
