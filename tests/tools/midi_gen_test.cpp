/*
 * Follows music from score text through Song to MIDI bytes and back: ParseScore builds the Song,
 * WriteMidi turns it into bytes and ReadMidi sums those up for checking. The first test works out
 * note times by hand, the second pins down error messages, and the last two cover the file format
 * and the committed music. Channels and programs count from 1 in a score but from 0 in Song and in
 * the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/midi-gen/midi_file.h"
#include "tools/midi-gen/midi_score.h"

namespace midigen {
namespace {

// Binary mode keeps every byte as it is, which the comparison of .mid files relies on.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failed parse is recorded but does not stop the test, so callers go on with whatever the Song
// then holds.
Song Parse(const std::string& text) {
  Song song;
  std::string error;
  EXPECT_TRUE(ParseScore(text, song, error)) << error;
  return song;
}

const char* HEADER =
    "tempo 120\n"
    "bars 1\n"
    "track lead channel 1 program 81 gate 50\n"
    "track kit channel 10\n";

// The lead fills exactly one bar of 1920 ticks: C4 at 0, the chord at 480, a rest at 720, two D4
// at 960 and 1080, Bb3 at 1200, n61 at 1560 and a last rest from 1680. The bare r takes over the
// /8 before it. The second lead line goes on where the first stopped.
TEST(MidiScore, NotesChordsGroupsAndVelocities) {
  const Song song = Parse(std::string(HEADER) +
                          "section a\n"
                          "lead: C4/4 [E4 G4@30]/8@50 r (D4/16)*2\n"
                          "lead: Bb3/8. n61/16 r/8 |\n"
                          "kit: v40 kick/2 hat\n"
                          "end\n"
                          "play a\n");
  ASSERT_EQ(song.Tracks.size(), 2u);
  const std::vector<NoteEvent>& lead = song.Tracks[0].Notes;
  ASSERT_EQ(lead.size(), 7u);
  const uint32_t q = 480;
  EXPECT_EQ(lead[0].Start, 0u);
  // The gate shortens the sound, not the step: C4 sounds for 240 ticks, yet the chord still starts
  // at 480.
  EXPECT_EQ(lead[0].Length, q / 2);  // gate 50
  EXPECT_EQ(lead[0].Pitch, 60);
  EXPECT_EQ(lead[1].Pitch, 64);
  EXPECT_EQ(lead[1].Velocity, 50);
  EXPECT_EQ(lead[2].Velocity, 30);  // the member's own velocity
  EXPECT_EQ(lead[2].Start, q);
  EXPECT_EQ(lead[3].Start, q + q / 2 + q / 2);  // after the chord and the rest
  EXPECT_EQ(lead[4].Start, lead[3].Start + q / 4);
  EXPECT_EQ(lead[5].Pitch, 58);
  // n61 gives the MIDI note number directly.
  EXPECT_EQ(lead[6].Pitch, 61);
  EXPECT_EQ(lead[5].Start, 2 * q + q / 2);
  EXPECT_EQ(lead[6].Start, 2 * q + q / 2 + q * 3 / 4);  // after a dotted eighth
  EXPECT_EQ(song.Tracks[1].Notes[1].Pitch, 42);
  // v40 holds for the notes after it, so hat has it as well as kick.
  EXPECT_EQ(song.Tracks[1].Notes[1].Velocity, 40);
  EXPECT_EQ(song.Tracks[1].Channel, 9);
  EXPECT_EQ(song.Tracks[0].Program, 80);
}

// Each score breaks one rule. In the bar check, for example, a single quarter stands before the
// bar line, so the track is 480 ticks past the last bar; "a*2" plays 2 x 4 = 8 beats where one bar
// allows 4.
TEST(MidiScore, BadScoresSayWhatAndWhere) {
  struct Case {
    std::string score;
    std::string error;
  };
  const std::string header = HEADER;
  const Case cases[] = {
      {header + "section a\nlead: H4/1\nend\nplay a\n", "line 6: unknown note 'H4'"},
      {header + "section a\nlead: C4/4 | C4/2.\nend\nplay a\n",
       "line 6: bar check: track 'lead' is 480 ticks past"},
      {header + "section a\nlead: C4/1\nkit: kick/2\nend\nplay a\n",
       "track 'kit' lasts 2 beats but 'lead' 4 beats"},
      {header + "section a\nlead: C4/2\nend\nplay a\n", "not a whole number of bars"},
      {header + "section a\nlead: C4/1\nend\nplay a*2\n",
       "the sections played last 8 beats, but 'bars 1' asks for 4"},
      {header + "section a\nbass: C4/1\nend\n", "line 6: unknown track 'bass'"},
      {header + "track pad channel 1\n", "share channel 1"},
      {header + "section a\nlead: (C4/4 C4/4\nend\n", "'(' is never closed"},
      {header + "section a\nlead: C4/3\nend\n", "a length is /1, /2, /4"},
      {header + "section a\nlead: C4/1\nend\nplay b\n", "unknown section 'b'"},
      {header + "section a\nlead: C4/1\n", "section 'a' has no 'end'"},
      {"tempo 120\ntrack lead channel 1\nsection a\nlead: C4/1\nend\nplay a\n", "how many bars"},
      {"tempo 9000\n", "line 1: the tempo must be a whole number from 20 to 400"},
  };
  for (const Case& c : cases) {
    Song song;
    std::string error;
    EXPECT_FALSE(ParseScore(c.score, song, error)) << c.score;
    EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error << "\nwanted: " << c.error;
  }
}

TEST(MidiFile, ReadsBackWhatItWrites) {
  Song song = Parse(
      "tempo 100\nmeter 3/4\nbars 2\nticks 96\ntrack a channel 3 program 13 reverb 40\n"
      "section s\na: (C5/4 E5 G5)*2\nend\nplay s\n");
  const std::vector<uint8_t> bytes = WriteMidi(song);
  MidiSummary summary;
  std::string error;
  ASSERT_TRUE(ReadMidi(bytes, summary, error)) << error;
  EXPECT_EQ(summary.Format, 1);
  EXPECT_EQ(summary.Division, 96);
  // A minute is 60,000,000 microseconds; at tempo 100 that makes 600,000 a quarter.
  EXPECT_EQ(summary.MicrosPerQuarter, 600000u);
  EXPECT_EQ(summary.Numerator, 3);
  EXPECT_EQ(summary.Denominator, 4);
  // The score has one track and the file two: a leading track without a score track of its own,
  // then "a".
  ASSERT_EQ(summary.Tracks.size(), 2u);
  // Two bars of three quarters at 96 ticks give 576, and both tracks must end there.
  EXPECT_EQ(summary.Tracks[0].EndTick, 2u * 3 * 96);
  EXPECT_EQ(summary.Tracks[1].EndTick, 2u * 3 * 96);
  EXPECT_EQ(summary.Tracks[1].Name, "a");
  EXPECT_EQ(summary.Tracks[1].Channel, 2);
  EXPECT_EQ(summary.Tracks[1].Program, 12);
  EXPECT_EQ(summary.Tracks[1].NoteOns, 6u);
  EXPECT_EQ(summary.Tracks[1].NoteOffs, 6u);

  // Damaged files are refused, not misread.
  for (size_t cut : {size_t{10}, size_t{30}, bytes.size() - 2}) {
    // 10 bytes end inside the 14-byte header, 30 inside the first track, and the last cut leaves
    // only the first byte of the closing end-of-track event.
    EXPECT_FALSE(ReadMidi(std::span(bytes).first(cut), summary, error)) << cut;
  }
  std::vector<uint8_t> noEnd = bytes;
  // The event ends in 2F 00, type and length; type 01 with length 0 is still well formed. All
  // lengths stay right, so the missing end is the one thing to refuse.
  noEnd[noEnd.size() - 2] = 0x01;  // the last end-of-track becomes a text event
  EXPECT_FALSE(ReadMidi(noEnd, summary, error));
}

// The committed music is what its scores give, and is a well-formed loop.
TEST(MidiFile, TheCommittedMusicMatchesItsScores) {
  struct Track {
    const char* name;
    int tempo;
    int bars;
    std::vector<int> programs;  // per score track, 0-based
  };
  for (const Track& t :
       {Track{"menu_theme", 110, 16, {12, 45, 45, 40}}, Track{"match_theme", 140, 24, {80, 36, 81, 16}}}) {
    SCOPED_TRACE(t.name);
    const std::filesystem::path dir = LATTICE_MUSIC_DIR;
    const Song song = Parse(Slurp(dir / (std::string(t.name) + ".score")));
    const std::string committed = Slurp(dir / (std::string(t.name) + ".mid"));
    const std::vector<uint8_t> generated = WriteMidi(song);
    // Compared byte for byte, so any change to a score or to the writer means generating the .mid
    // files again.
    ASSERT_EQ(std::string(generated.begin(), generated.end()), committed)
        << "run: build/bin/midi-gen content/music/" << t.name << ".score";

    MidiSummary summary;
    std::string error;
    ASSERT_TRUE(ReadMidi(generated, summary, error)) << error;
    EXPECT_EQ(summary.Format, 1);
    // Whole-number division drops the rest: tempo 110 gives 545454 and 140 gives 428571.
    EXPECT_EQ(summary.MicrosPerQuarter, static_cast<uint32_t>(60'000'000 / t.tempo));
    ASSERT_EQ(summary.Tracks.size(), t.programs.size() + 1);
    for (size_t i = 0; i < summary.Tracks.size(); ++i) {
      // All tracks end on the same tick, so none runs short or over when the music loops.
      EXPECT_EQ(summary.Tracks[i].EndTick, static_cast<uint32_t>(t.bars * 4 * summary.Division)) << i;
      // A note without its end would go on sounding across the loop.
      EXPECT_EQ(summary.Tracks[i].NoteOns, summary.Tracks[i].NoteOffs) << i;
      // The leading track has no entry in programs, hence the shift by one.
      if (i > 0) {
        EXPECT_EQ(summary.Tracks[i].Program, t.programs[i - 1]) << i;
      }
    }
    // 16 to 32 bars of 4/4 at the tempo asked.
    EXPECT_GE(t.bars, 16);
    // The bar counts come from the table above, but the EndTick check ties them to the real files.
    EXPECT_LE(t.bars, 32);
  }
}

}  // namespace
}  // namespace midigen
