/*
 * Parses a text score into a song whose notes have absolute ticks, or gives an error that names
 * the line. Each line is stripped of comments and tokenized; outside a section it changes the song
 * at once, while inside one its tokens are only stored by track. At the section's "end" each
 * track's groups are unrolled and its notes evaluated, and the tracks must agree in length. Play
 * then copies finished sections into the song one after another, so a section has to be closed
 * before it is played. Errors travel as exceptions up to ParseScore, which turns them into a false
 * result.
 */
#include "tools/midi-gen/midi_score.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <sstream>

namespace midigen {

namespace {

// The line number travels with the text, because a section's notes are evaluated only at its "end"
// and errors should still point to where a note was written.
struct Token {
  std::string Text;
  int Line = 0;
};

// Thrown by Fail and caught in ParseScore, so the functions between need no error results.
struct Failure {
  std::string Message;
};

[[noreturn]] void Fail(int line, const std::string& message) {
  throw Failure{"line " + std::to_string(line) + ": " + message};
}

// Accepts only text that is a number from start to end: "-1" is fine, while "12x", "+5", an empty
// text and a value too big for int give nothing.
std::optional<int> Integer(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

int IntegerIn(const std::string& text, int low, int high, int line, const std::string& what) {
  const std::optional<int> value = Integer(text);
  if (!value || *value < low || *value > high) {
    Fail(line, what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                   ", not '" + text + "'");
  }
  return *value;
}

// Drum names and their note numbers. The names are lowercase and the note letters uppercase, so
// the two cannot clash.
const std::map<std::string_view, int>& DrumNotes() {
  static const std::map<std::string_view, int> notes = {
      {"kick", 36},  {"rim", 37},      {"snare", 38},  {"clap", 39},   {"tomfloor", 41}, {"hat", 42},
      {"tomlo", 45}, {"pedal", 44},    {"ohat", 46},   {"tommid", 47}, {"crash", 49},    {"tomhi", 50},
      {"ride", 51},  {"ridebell", 53}, {"tamb", 54},   {"splash", 55}, {"cowbell", 56},  {"bongo", 60},
      {"conga", 64}, {"congahi", 63},  {"shaker", 70}, {"claves", 75}, {"woodhi", 76},   {"woodlo", 77},
  };
  return notes;
}

// "C#4", "Bb3", "kick", "n42".
std::optional<int> Pitch(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (const auto drum = DrumNotes().find(text); drum != DrumNotes().end()) return drum->second;
  // Words starting with 'n' are raw note numbers from 0 to 127, and none of the drum names starts
  // that way.
  if (text[0] == 'n') {
    const std::optional<int> number = Integer(text.substr(1));
    if (number && *number >= 0 && *number <= 127) return number;
    return std::nullopt;
  }
  // Indexed from A but counted from C, because octave numbers change at C: A4 lies nine semitones
  // above C4.
  static constexpr int SEMITONES[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (text[0] < 'A' || text[0] > 'G') return std::nullopt;
  int semitone = SEMITONES[text[0] - 'A'];
  size_t at = 1;
  if (at < text.size() && (text[at] == '#' || text[at] == 'b')) {
    // The result may leave 0 to 11, which the sum below carries across the octave: Cb4 is 60 - 1 =
    // 59, the same as B3.
    semitone += text[at] == '#' ? 1 : -1;
    ++at;
  }
  const std::optional<int> octave = Integer(text.substr(at));
  if (!octave) return std::nullopt;
  // C4 is (4 + 1) * 12 = 60 and the highest note, G9, is 127. Octave -1 is valid and starts at 0.
  const int note = (*octave + 1) * 12 + semitone;
  if (note < 0 || note > 127) return std::nullopt;
  return note;
}

// A comment starts with a word that begins with '#' (a sharp inside a note is no comment).
size_t CommentStart(std::string_view line) {
  // So "C#4" is kept whole, while "C4 #x" is cut before the '#'.
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '#' && (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t')) return at;
  }
  return line.size();
}

// Splits a line into tokens; brackets and parentheses stand alone, and a closing one keeps its suffix
// ("]/2@80", ")*3").
std::vector<Token> Tokenize(std::string_view text, int line) {
  std::vector<Token> tokens;
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
      continue;
    }
    if (c == '[' || c == '(') {
      tokens.push_back({std::string(1, c), line});
      ++at;
      continue;
    }
    size_t end = at + 1;
    // A plain word also ends at a bracket, so "[C4" gives two tokens. A ')' runs on to the next
    // white space: "))" is one token, which Expand refuses, so nested groups need a space between
    // their closing marks.
    if (c != ']' && c != ')') {
      while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '[' &&
             text[end] != ']' && text[end] != '(' && text[end] != ')' && text[end] != '\r') {
        ++end;
      }
    } else {
      // "]/8)*2" closes a chord and then a group.
      while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' &&
             !(c == ']' && (text[end] == ')' || text[end] == '[' || text[end] == '('))) {
        ++end;
      }
    }
    tokens.push_back({std::string(text.substr(at, end - at)), line});
    at = end;
  }
  return tokens;
}

// Unrolls ( ... )*N groups.
std::vector<Token> Expand(const std::vector<Token>& tokens, size_t& at, bool inGroup, int openLine) {
  // Works recursively, with at shared by all levels. A group's call returns with at just past its
  // closing token, having checked that there is one.
  std::vector<Token> out;
  while (at < tokens.size()) {
    const Token& token = tokens[at];
    if (token.Text == "(") {
      ++at;
      std::vector<Token> inner = Expand(tokens, at, true, token.Line);
      // The inner call stopped one past the closing token, so this is the one that carries the
      // repeat count.
      const Token& close = tokens[at - 1];
      int times = 1;
      if (close.Text.size() > 1) {
        if (close.Text[1] != '*')
          Fail(close.Line, "a group ends with ')' or ')*N', not '" + close.Text + "'");
        times = IntegerIn(close.Text.substr(2), 1, 64, close.Line, "a group's repeat count");
      }
      // The inner groups are already unrolled, so counts multiply: "( ( a )*2 b )*3" gives six a
      // and three b. The copies keep their original line numbers.
      for (int i = 0; i < times; ++i)
        out.insert(out.end(), inner.begin(), inner.end());
      continue;
    }
    if (token.Text[0] == ')') {
      if (!inGroup) Fail(token.Line, "')' without '('");
      ++at;
      return out;
    }
    out.push_back(token);
    ++at;
  }
  if (inGroup) Fail(openLine, "'(' is never closed");
  return out;
}

// Reads one score and is then used up, since the song is built in its fields. inSection decides
// how a line is understood: as a track's notes or as a setting.
class ScoreReader {
 public:
  Song Read(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string raw;
    int line = 0;
    while (std::getline(lines, raw)) {
      // Blank and comment lines count too, so the numbers match the user's editor.
      ++line;
      std::string_view content(raw);
      content = content.substr(0, CommentStart(content));
      std::vector<Token> tokens = Tokenize(content, line);
      if (tokens.empty()) continue;
      ReadLine(tokens, line);
    }
    if (inSection) Fail(sectionLine, "section '" + sectionName + "' has no 'end'");
    Finish(line);
    return song;
  }

 private:
  struct SectionTrack {
    std::vector<Token> Tokens;
  };
  // A finished section. Note starts count from the section's beginning, and Notes has one list per
  // track in the order of song.Tracks, empty for a track that is silent here.
  struct Section {
    uint32_t Length = 0;
    std::vector<std::vector<NoteEvent>> Notes;  // by track
  };

  void ReadLine(const std::vector<Token>& tokens, int line) {
    const std::string& word = tokens[0].Text;
    if (inSection) {
      if (word == "end") {
        if (tokens.size() > 1) Fail(line, "'end' takes nothing after it");
        CloseSection(line);
        return;
      }
      const size_t colon = word.find(':');
      if (colon == std::string::npos) Fail(line, "in a section a line starts with 'TRACK:' or is 'end'");
      const int track = TrackIndex(word.substr(0, colon), line);
      std::vector<Token>& into = sectionTokens[static_cast<size_t>(track)];
      // Notes may touch the colon: "bass:C2/8" gives C2/8 as the first token. Several lines for
      // one track are joined in order.
      if (colon + 1 < word.size()) into.push_back({word.substr(colon + 1), line});
      into.insert(into.end(), tokens.begin() + 1, tokens.end());
      // Tells a track that was written from one left out. The first has to match the section's
      // length, the second is simply silent.
      present[static_cast<size_t>(track)] = true;
      return;
    }
    // Fetches a word's value or fails with a message, so callers can use the result directly.
    auto argument = [&](size_t index) -> const std::string& {
      if (index >= tokens.size()) Fail(line, "'" + word + "' needs a value");
      return tokens[index].Text;
    };
    // Finished sections are already in ticks and checked against the bar length, so a later change
    // would leave them wrong. Tempo and bars do not affect them and may come at any point outside
    // a section.
    if ((word == "ticks" || word == "meter") && !sections.empty()) {
      Fail(line, "'" + word + "' must come before the first section");
    }
    if (word == "tempo") {
      song.Tempo = IntegerIn(argument(1), 20, 400, line, "the tempo");
    } else if (word == "bars") {
      song.Bars = IntegerIn(argument(1), 1, 1000, line, "the number of bars");
    } else if (word == "ticks") {
      song.TicksPerQuarter = IntegerIn(argument(1), 24, 960, line, "the ticks per quarter note");
      // With 24 ticks a quarter, a 32nd is 24 * 4 / 32 = 3 ticks and its triplet 2, so each plain
      // and triplet length is a whole number of ticks.
      if (song.TicksPerQuarter % 24 != 0) Fail(line, "the ticks per quarter note must be a multiple of 24");
    } else if (word == "meter") {
      const std::string& meter = argument(1);
      const size_t slash = meter.find('/');
      if (slash == std::string::npos) Fail(line, "a meter is written like 4/4");
      song.BeatsPerBar = IntegerIn(meter.substr(0, slash), 1, 16, line, "the beats per bar");
      song.BeatUnit = IntegerIn(meter.substr(slash + 1), 1, 16, line, "the beat unit");
      if (song.BeatUnit != 1 && song.BeatUnit != 2 && song.BeatUnit != 4 && song.BeatUnit != 8 &&
          song.BeatUnit != 16) {
        Fail(line, "the beat unit must be 1, 2, 4, 8 or 16");
      }
    } else if (word == "track") {
      ReadTrack(tokens, line);
    } else if (word == "section") {
      // Calling argument first also catches a section without a name.
      if (sections.contains(argument(1))) Fail(line, "section '" + argument(1) + "' is defined twice");
      if (song.Tracks.empty()) Fail(line, "declare the tracks before the first section");
      if (tokens.size() > 2) Fail(line, "a section's name is one word");
      inSection = true;
      sectionName = argument(1);
      sectionLine = line;
      // One token list per track, by index. No track can be declared until this section closes, so
      // the sizes stay right.
      sectionTokens.assign(song.Tracks.size(), {});
      present.assign(song.Tracks.size(), false);
    } else if (word == "play") {
      // Called only for its check: a bare "play" would otherwise pass silently.
      argument(1);
      for (size_t i = 1; i < tokens.size(); ++i)
        Play(tokens[i].Text, line);
    } else {
      Fail(line, "unknown word '" + word + "' (tempo, meter, bars, ticks, track, section, play)");
    }
  }

  // Reads a name and then pairs of a key and a value in any order. When a key is repeated, the
  // last value counts.
  void ReadTrack(const std::vector<Token>& tokens, int line) {
    if (tokens.size() < 2) Fail(line, "a track needs a name");
    // Stored sections have one note list for each track known then; a later track would have none
    // when the section is played.
    if (!sections.empty()) Fail(line, "declare every track before the first section");
    TrackSpec track;
    track.Name = tokens[1].Text;
    for (const TrackSpec& other : song.Tracks) {
      if (other.Name == track.Name) Fail(line, "track '" + track.Name + "' is declared twice");
    }
    bool channelSet = false;
    for (size_t i = 2; i < tokens.size(); i += 2) {
      const std::string& key = tokens[i].Text;
      if (i + 1 >= tokens.size()) Fail(line, "'" + key + "' needs a value");
      const std::string& value = tokens[i + 1].Text;
      if (key == "channel") {
        // Channels and programs are written from 1 and kept from 0, as MIDI encodes them: channel
        // 10 becomes 9.
        track.Channel = IntegerIn(value, 1, 16, line, "a channel") - 1;
        channelSet = true;
      } else if (key == "program") {
        track.Program = IntegerIn(value, 1, 128, line, "a program") - 1;
      } else if (key == "volume") {
        track.Volume = IntegerIn(value, 0, 127, line, "a volume");
      } else if (key == "pan") {
        track.Pan = IntegerIn(value, 0, 127, line, "a pan");
      } else if (key == "reverb") {
        track.Reverb = IntegerIn(value, 0, 127, line, "a reverb");
      } else if (key == "chorus") {
        track.Chorus = IntegerIn(value, 0, 127, line, "a chorus");
      } else if (key == "velocity") {
        track.Velocity = IntegerIn(value, 1, 127, line, "a velocity");
      } else if (key == "gate") {
        track.GatePercent = IntegerIn(value, 1, 100, line, "a gate");
      } else {
        Fail(line, "unknown track setting '" + key + "'");
      }
    }
    if (!channelSet) Fail(line, "track '" + track.Name + "' needs a channel");
    // Program, volume and pan belong to the channel in MIDI, so two tracks on one channel would
    // override each other.
    for (const TrackSpec& other : song.Tracks) {
      if (other.Channel == track.Channel) {
        Fail(line, "tracks '" + other.Name + "' and '" + track.Name + "' share channel " +
                       std::to_string(track.Channel + 1));
      }
    }
    song.Tracks.push_back(std::move(track));
  }

  int TrackIndex(const std::string& name, int line) const {
    for (size_t i = 0; i < song.Tracks.size(); ++i) {
      if (song.Tracks[i].Name == name) return static_cast<int>(i);
    }
    Fail(line, "unknown track '" + name + "'");
  }

  // "/8.", "/4t", "@70", "/16@90": the length (ticks) and velocity after a note.
  void ReadSuffix(std::string_view suffix, uint32_t& length, int& velocity, int line,
                  const std::string& token) const {
    // A part that is missing leaves its argument as it was. The caller relies on this: length
    // still holds the previous note's value and velocity the line's.
    size_t at = 0;
    if (at < suffix.size() && suffix[at] == '/') {
      ++at;
      size_t digits = at;
      while (digits < suffix.size() && suffix[digits] >= '0' && suffix[digits] <= '9')
        ++digits;
      const std::optional<int> divisor = Integer(suffix.substr(at, digits - at));
      if (!divisor || (*divisor != 1 && *divisor != 2 && *divisor != 4 && *divisor != 8 && *divisor != 16 &&
                       *divisor != 32)) {
        Fail(line, "a length is /1, /2, /4, /8, /16 or /32 (in '" + token + "')");
      }
      // At 480 ticks a quarter, "/8" is 480 * 4 / 8 = 240, "/8." is 360 and "/8t" is 160. Lengths
      // that would not divide evenly are refused, so rounding never makes tracks drift apart.
      uint32_t ticks = static_cast<uint32_t>(song.TicksPerQuarter * 4 / *divisor);
      at = digits;
      if (at < suffix.size() && suffix[at] == '.') {
        if (ticks % 2 != 0) Fail(line, "'" + token + "' is too short to dot at this resolution");
        ticks = ticks * 3 / 2;
        ++at;
      } else if (at < suffix.size() && suffix[at] == 't') {
        if (ticks % 3 != 0) Fail(line, "'" + token + "' is too short for a triplet at this resolution");
        ticks = ticks * 2 / 3;
        ++at;
      }
      length = ticks;
    }
    if (at < suffix.size() && suffix[at] == '@') {
      velocity = IntegerIn(std::string(suffix.substr(at + 1)), 1, 127, line, "a velocity");
      // The velocity takes all that is left, so the length has to come first: "@70/8" fails as a
      // velocity.
      at = suffix.size();
    }
    if (at != suffix.size()) Fail(line, "cannot read '" + token + "'");
  }

  // One track's part of a section: its notes (from the section's start) and its length.
  uint32_t Evaluate(size_t trackIndex, const std::vector<Token>& written,
                    std::vector<NoteEvent>& notes) const {
    const TrackSpec& track = song.Tracks[trackIndex];
    size_t at = 0;
    const std::vector<Token> tokens = Expand(written, at, false, 0);
    uint32_t position = 0;
    // Starts as a quarter note and is then remembered, also across lines: in "C4/8 D4" both are
    // eighths. Each track of each section starts afresh.
    uint32_t length = static_cast<uint32_t>(song.TicksPerQuarter);
    int lineVelocity = track.Velocity;
    int line = 0;
    auto emit = [&](const std::vector<int>& pitches, uint32_t ticks, int velocity) {
      // The gate shortens the sound, not the step: 240 ticks at 90 percent sound for 216, and the
      // next note still starts 240 later. At least one tick is kept, because a release at the
      // note's own start would be sorted before it.
      const uint32_t sounding = std::max<uint32_t>(1, ticks * static_cast<uint32_t>(track.GatePercent) / 100);
      for (int pitch : pitches) {
        notes.push_back({position, sounding, static_cast<uint8_t>(pitch), static_cast<uint8_t>(velocity)});
      }
      position += ticks;
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
      const Token& token = tokens[i];
      // A new source line goes back to the track's velocity, so a "v90" lasts to the end of its
      // line. In a repeated group spanning lines, this happens again on every pass.
      if (token.Line != line) {
        line = token.Line;
        lineVelocity = track.Velocity;
      }
      const std::string& text = token.Text;
      if (text == "|") {
        // A '|' adds no time; it only asserts that the position is a multiple of the bar length.
        if (position % song.TicksPerBar() != 0) {
          Fail(line, "bar check: track '" + track.Name + "' is " +
                         std::to_string(position % song.TicksPerBar()) + " ticks past a bar line");
        }
        continue;
      }
      if (text.size() > 1 && text[0] == 'v' && text[1] >= '0' && text[1] <= '9') {
        lineVelocity = IntegerIn(text.substr(1), 1, 127, line, "a velocity");
        continue;
      }
      if (text == "[") {
        std::vector<std::pair<int, int>> members;  // pitch, its own velocity (0: the chord's)
        size_t close = i + 1;
        for (; close < tokens.size() && tokens[close].Text[0] != ']'; ++close) {
          const std::string& member = tokens[close].Text;
          const size_t mark = member.find('@');
          // Without an '@', mark is npos and substr takes the whole word.
          const std::optional<int> pitch = Pitch(std::string_view(member).substr(0, mark));
          if (!pitch)
            Fail(tokens[close].Line, "a chord holds pitches (with @velocity) only, not '" + member + "'");
          int own = 0;
          if (mark != std::string::npos)
            own = IntegerIn(member.substr(mark + 1), 1, 127, tokens[close].Line, "a velocity");
          members.emplace_back(*pitch, own);
        }
        if (close == tokens.size()) Fail(line, "'[' is never closed");
        if (members.empty()) Fail(line, "an empty chord");
        int velocity = lineVelocity;
        // The closing token carries the suffix for the whole chord, as in "]/2@80", so the notes
        // can be added only after it is found.
        ReadSuffix(std::string_view(tokens[close].Text).substr(1), length, velocity, tokens[close].Line,
                   tokens[close].Text);
        // emit moves the position on, so it is put back after each note. That way all members
        // start together, and the chord's length is added once below.
        for (const auto& [pitch, own] : members) {
          const uint32_t start = position;
          emit({pitch}, length, own != 0 ? own : velocity);
          position = start;
        }
        position += length;
        // The loop's own increment then steps past the closing token.
        i = close;
        continue;
      }
      if (text[0] == ']') Fail(line, "']' without '['");
      // "C#4/8@70" splits into the head "C#4" and the suffix "/8@70".
      const size_t split = text.find_first_of("/@");
      const std::string head = text.substr(0, split);
      const std::string_view suffix =
          split == std::string::npos ? std::string_view() : std::string_view(text).substr(split);
      int velocity = lineVelocity;
      ReadSuffix(suffix, length, velocity, line, text);
      // A rest moves the position without adding a note, and its length is remembered for the next
      // note like any other.
      if (head == "r") {
        position += length;
        continue;
      }
      const std::optional<int> pitch = Pitch(head);
      if (!pitch) Fail(line, "unknown note '" + head + "'");
      emit({*pitch}, length, velocity);
    }
    return position;
  }

  // Evaluates the tracks written in the section, checks that they agree, and stores the result
  // under its name. The first track written sets the length the others are compared with.
  void CloseSection(int line) {
    inSection = false;
    Section section;
    section.Notes.resize(song.Tracks.size());
    std::optional<uint32_t> length;
    std::string firstTrack;
    for (size_t track = 0; track < song.Tracks.size(); ++track) {
      if (!present[track]) continue;
      const uint32_t trackLength = Evaluate(track, sectionTokens[track], section.Notes[track]);
      if (!length) {
        length = trackLength;
        firstTrack = song.Tracks[track].Name;
      } else if (*length != trackLength) {
        Fail(line, "section '" + sectionName + "': track '" + song.Tracks[track].Name + "' lasts " +
                       Beats(trackLength) + " but '" + firstTrack + "' " + Beats(*length));
      }
    }
    // Catches a section without track lines as well as one whose tracks have no length.
    if (!length || *length == 0) Fail(line, "section '" + sectionName + "' is empty");
    // Whole bars only, so each section that follows starts on a bar line.
    if (*length % song.TicksPerBar() != 0) {
      Fail(line, "section '" + sectionName + "' lasts " + Beats(*length) + ", not a whole number of bars");
    }
    section.Length = *length;
    sections.emplace(sectionName, std::move(section));
  }

  // Gives a tick count in the meter's beats for messages. At 480 ticks a quarter in 4/4, 1920 is
  // "4 beats" and 600 is "1 120/480 beats".
  std::string Beats(uint32_t ticks) const {
    const uint32_t beat = static_cast<uint32_t>(song.TicksPerQuarter * 4 / song.BeatUnit);
    std::string text = std::to_string(ticks / beat);
    if (ticks % beat != 0) text += " " + std::to_string(ticks % beat) + "/" + std::to_string(beat);
    return text + " beats";
  }

  // Appends a section to the song once, or several times for "verse*2", starting where the last
  // one ended.
  void Play(const std::string& word, int line) {
    std::string name = word;
    int times = 1;
    if (const size_t star = word.find('*'); star != std::string::npos) {
      name = word.substr(0, star);
      times = IntegerIn(word.substr(star + 1), 1, 64, line, "a section's repeat count");
    }
    const auto section = sections.find(name);
    if (section == sections.end()) Fail(line, "unknown section '" + name + "'");
    for (int i = 0; i < times; ++i) {
      for (size_t track = 0; track < song.Tracks.size(); ++track) {
        // Each note is copied before it is moved, so the stored section keeps its own starts and
        // can be played again.
        for (NoteEvent note : section->second.Notes[track]) {
          note.Start += songPosition;
          song.Tracks[track].Notes.push_back(note);
        }
      }
      songPosition += section->second.Length;
    }
    played = true;
  }

  // Checks that need the whole score. line is the number of its last line, so these errors point
  // to the end.
  void Finish(int line) {
    if (song.Tracks.empty()) Fail(line, "the score declares no track");
    if (!played) Fail(line, "the score plays no section ('play NAME ...')");
    // "bars" accepts nothing below 1, so 0 means it was never given.
    if (song.Bars == 0) Fail(line, "the score does not say how many bars it loops over ('bars N')");
    // The files are written to the length that "bars" gives, so the played sections have to fill
    // exactly that many bars.
    if (songPosition != song.LengthTicks()) {
      Fail(line, "the sections played last " + Beats(songPosition) + ", but 'bars " +
                     std::to_string(song.Bars) + "' asks for " + Beats(song.LengthTicks()));
    }
  }

  Song song;
  std::map<std::string, Section> sections;
  bool inSection = false;
  std::string sectionName;
  int sectionLine = 0;
  std::vector<std::vector<Token>> sectionTokens;
  std::vector<bool> present;
  // The tick where the next played section starts, and at the end the length of everything played.
  uint32_t songPosition = 0;
  bool played = false;
};

}  // namespace

size_t Song::NoteCount() const {
  size_t count = 0;
  for (const TrackSpec& track : Tracks)
    count += track.Notes.size();
  return count;
}

// On success song is replaced and error is left alone; on failure only error is set, so the
// caller's song is never half filled.
bool ParseScore(std::string_view text, Song& song, std::string& error) {
  try {
    song = ScoreReader().Read(text);
    return true;
  } catch (const Failure& failure) {
    error = failure.Message;
    return false;
  }
}

}  // namespace midigen
