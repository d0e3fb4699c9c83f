// The text score midi-gen reads, and the song it describes.
//
// A score is lines of words; a word starting with `#` starts a comment. Header lines:
//   tempo 110                 quarter notes per minute
//   meter 4/4                 beats per bar / beat unit (default 4/4)
//   bars 16                   the loop's length: the song must fill it exactly
//   ticks 480                 MIDI ticks per quarter note (default 480)
//   track NAME channel N [program P] [volume V] [pan P] [reverb R] [chorus C] [velocity V] [gate G]
//       channel 1-16 (10 is the drum channel), program 1-128 as General MIDI numbers its instruments (on
//       the drum channel it picks the kit: 1 Standard, 9 Room, 17 Power, 33 Jazz, 41 Brush), controller
//       values 0-127 (default volume 100, pan 64), velocity 1-127 (default 96), gate = how much of each
//       note's length it sounds, in percent (default 95)
// Music is written in sections and then played in order:
//   section NAME
//     TRACK: tokens ...       (several lines of one track join up)
//   end
//   play NAME NAME ...         (appends; `NAME*2` plays a section twice)
// Every track of a section must last as long as the others; a track a section leaves out rests.
// Tokens: C4/4 (note: letter, # or b, octave, C4 = middle C; / then 1 2 4 8 16 32, `.` dotted, `t`
// triplet; the length carries to the next token when left out), r/8 (rest), [C4 E4 G4]/2 (chord),
// drum names (kick snare rim clap hat pedal ohat crash ride ridebell tamb cowbell splash tomlo tommid
// tomhi tomfloor shaker claves woodhi woodlo conga congahi bongo) and n42 (a MIDI note number) stand for
// a pitch, @70 after a note, a chord or a chord's member sets its velocity, v80 the velocity of what follows
// on the line, ( ... )*3 repeats a group, | checks that a bar ends there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace midigen {

struct NoteEvent {
  uint32_t Start = 0;   // ticks from the song's start
  uint32_t Length = 0;  // ticks
  uint8_t Pitch = 60;
  uint8_t Velocity = 96;
};

struct TrackSpec {
  std::string Name;
  int Channel = 0;   // 0-15
  int Program = -1;  // 0-127; -1 sends no program change
  int Volume = 100;
  int Pan = 64;
  int Reverb = -1;  // -1 leaves the controller alone
  int Chorus = -1;
  int Velocity = 96;
  int GatePercent = 95;
  std::vector<NoteEvent> Notes;  // in the order written
};

struct Song {
  int Tempo = 120;  // quarter notes per minute
  int BeatsPerBar = 4;
  int BeatUnit = 4;
  int Bars = 0;
  int TicksPerQuarter = 480;
  std::vector<TrackSpec> Tracks;

  uint32_t TicksPerBar() const { return static_cast<uint32_t>(TicksPerQuarter * BeatsPerBar * 4 / BeatUnit); }
  uint32_t LengthTicks() const { return TicksPerBar() * static_cast<uint32_t>(Bars); }
  double Seconds() const { return LengthTicks() * 60.0 / (static_cast<double>(TicksPerQuarter) * Tempo); }
  size_t NoteCount() const;
};

// False with "line N: what is wrong" in `error` when the score is not valid.
bool ParseScore(std::string_view text, Song& song, std::string& error);

}  // namespace midigen
