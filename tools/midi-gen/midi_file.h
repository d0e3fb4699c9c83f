// Standard MIDI Files: writing a song (format 1: a tempo track, then one track per score track), and
// reading back what tests and tools check of one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/midi-gen/midi_score.h"

namespace midigen {

// The same song always gives the same bytes. Every track ends exactly at the loop's length, so a player
// that loops the file comes round on the bar.
std::vector<uint8_t> WriteMidi(const Song& song);

struct MidiTrackSummary {
  std::string Name;
  uint32_t EndTick = 0;  // the tick of its end-of-track event
  size_t NoteOns = 0;
  size_t NoteOffs = 0;  // note-offs and note-ons with velocity 0
  int Program = -1;     // the first program change
  int Channel = -1;     // the channel of its first channel event
};

struct MidiSummary {
  int Format = -1;
  int Division = 0;               // ticks per quarter note
  uint32_t MicrosPerQuarter = 0;  // the first tempo event; 0 when none
  int Numerator = 0;              // the first time signature
  int Denominator = 0;
  std::vector<MidiTrackSummary> Tracks;
};

// False with the reason when the bytes are not a well-formed Standard MIDI File (chunk lengths, event
// lengths, running status, a missing end of track).
bool ReadMidi(std::span<const uint8_t> bytes, MidiSummary& summary, std::string& error);

}  // namespace midigen
