/*
 * Turns a parsed song into the bytes of a MIDI file and reads such bytes back into a summary.
 * Writing collects each track's events with absolute ticks, and PutChunk then sorts them, turns
 * the ticks into deltas and puts the chunk header in front. Reading walks the chunks with a
 * bounds-aware cursor and passes each track body to ReadTrack, which adds to a summary shared by
 * the whole file. Both directions use the same variable-length numbers, and the reader stops at
 * the first malformed piece with a reason.
 */
#include "tools/midi-gen/midi_file.h"

#include <algorithm>
#include <tuple>

namespace midigen {

namespace {

// Writes the low bytes of value, highest first: 480 in two bytes gives 01 E0.
void PutBig(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i)
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Splits the value into groups of seven bits, collected lowest first and written highest first.
// Every byte but the last has its top bit set: 480 is 3 * 128 + 96, so it becomes 83 60. Zero
// still gives one byte, and five groups are enough for 32 bits.
void PutVariable(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1)
    out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

void PutText(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// One message with its absolute tick. Bytes holds the message without a delta time, which PutChunk
// works out after sorting.
struct Event {
  uint32_t Tick = 0;
  int Order = 0;  // at one tick: set-up first, then note-offs, then note-ons
  std::vector<uint8_t> Bytes;
};

// Appends one complete track chunk. No event may lie after endTick, or the last unsigned
// difference would wrap. The list is taken by value because it is sorted here.
void PutChunk(std::vector<uint8_t>& file, std::vector<Event> events, uint32_t endTick) {
  // With note-offs before note-ons, a pitch that ends and restarts at tick 480 is released first
  // and then struck; the other way round the new note would be cut. The stable sort keeps set-up
  // events and chord notes in the order they were added.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return std::tie(a.Tick, a.Order) < std::tie(b.Tick, b.Order);
  });
  std::vector<uint8_t> body;
  uint32_t now = 0;
  for (const Event& event : events) {
    PutVariable(body, event.Tick - now);
    now = event.Tick;
    body.insert(body.end(), event.Bytes.begin(), event.Bytes.end());
  }
  // The remaining time goes in front of the end-of-track event, so trailing silence is kept.
  PutVariable(body, endTick - now);
  body.insert(body.end(), {0xFF, 0x2F, 0x00});
  // The chunk length precedes the data, so the body is built separately and measured first.
  PutText(file, "MTrk");
  PutBig(file, static_cast<uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
}

// Builds a meta event at tick 0: FF, the type, the data length as a variable-length number, then
// the data.
Event Meta(uint8_t type, std::vector<uint8_t> data) {
  Event event{0, 0, {0xFF, type}};
  PutVariable(event.Bytes, static_cast<uint32_t>(data.size()));
  event.Bytes.insert(event.Bytes.end(), data.begin(), data.end());
  return event;
}

Event Controller(uint8_t channel, uint8_t controller, int value) {
  return {0, 0, {static_cast<uint8_t>(0xB0 | channel), controller, static_cast<uint8_t>(value)}};
}

}  // namespace

std::vector<uint8_t> WriteMidi(const Song& song) {
  std::vector<uint8_t> file;
  PutText(file, "MThd");
  // The header holds six bytes: format, track count and division, two each.
  PutBig(file, 6, 4);
  PutBig(file, 1, 2);  // format 1
  // One more than the score's tracks, for the tempo track.
  PutBig(file, static_cast<uint32_t>(song.Tracks.size() + 1), 2);
  PutBig(file, static_cast<uint32_t>(song.TicksPerQuarter), 2);

  const uint32_t end = song.LengthTicks();
  {
    std::vector<Event> tempo;
    // The file stores the beat unit as a power of two, so 8 becomes 3.
    int unitPower = 0;
    while ((1 << unitPower) < song.BeatUnit)
      ++unitPower;
    tempo.push_back(
        Meta(0x58, {static_cast<uint8_t>(song.BeatsPerBar), static_cast<uint8_t>(unitPower), 24, 8}));
    // Tempo is stored as microseconds per quarter note in three bytes: 120 gives 500000, or 07 A1
    // 20. The parser's lowest tempo, 20, gives 3000000, which still fits.
    const auto micros = static_cast<uint32_t>(60'000'000 / song.Tempo);
    tempo.push_back(Meta(0x51, {static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                                static_cast<uint8_t>(micros)}));
    PutChunk(file, std::move(tempo), end);
  }

  for (const TrackSpec& track : song.Tracks) {
    const auto channel = static_cast<uint8_t>(track.Channel);
    std::vector<Event> events;
    events.push_back(Meta(0x03, std::vector<uint8_t>(track.Name.begin(), track.Name.end())));
    // A negative program, reverb or chorus means the setting is not written.
    if (track.Program >= 0) {
      events.push_back({0, 0, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(track.Program)}});
    }
    events.push_back(Controller(channel, 7, track.Volume));
    events.push_back(Controller(channel, 10, track.Pan));
    if (track.Reverb >= 0) events.push_back(Controller(channel, 91, track.Reverb));
    if (track.Chorus >= 0) events.push_back(Controller(channel, 93, track.Chorus));
    for (const NoteEvent& note : track.Notes) {
      // The status byte joins the message kind and the channel, so the channel must be 0 to 15.
      // The order numbers 2 and 1 put this note's start after any release at the same tick.
      events.push_back({note.Start, 2, {static_cast<uint8_t>(0x90 | channel), note.Pitch, note.Velocity}});
      events.push_back({note.Start + note.Length, 1, {static_cast<uint8_t>(0x80 | channel), note.Pitch, 0}});
    }
    PutChunk(file, std::move(events), end);
  }
  return file;
}

namespace {

// Stores the reason and returns false, so a caller can report and leave in one statement.
bool Bad(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// A cursor over borrowed bytes. Only Variable checks the bounds itself; before Big, Byte, Peek or
// Take the caller must have asked Has.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : bytes(data) {}
  // Since at never passes the end, subtracting is sound where at + count could overflow on a huge
  // length.
  bool Has(size_t count) const { return bytes.size() - at >= count; }
  size_t Left() const { return bytes.size() - at; }
  uint32_t Big(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
      value = (value << 8) | bytes[at++];
    return value;
  }
  uint8_t Byte() { return bytes[at++]; }
  uint8_t Peek() const { return bytes[at]; }
  // Reads at most four bytes, the format's limit: 83 60 gives 3 * 128 + 96 = 480. False means the
  // data ran out or the fourth byte still asked for more.
  bool Variable(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (!Has(1)) return false;
      const uint8_t byte = Byte();
      value = (value << 7) | (byte & 0x7F);
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }
  std::span<const uint8_t> Take(size_t count) {
    const std::span<const uint8_t> part = bytes.subspan(at, count);
    at += count;
    return part;
  }

 private:
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

// Succeeds only at an end-of-track event that is also the last thing in the body. Tempo and meter
// go to the file's summary, the rest to the track's.
bool ReadTrack(std::span<const uint8_t> body, MidiSummary& summary, MidiTrackSummary& track,
               std::string& error) {
  Reader in(body);
  uint32_t tick = 0;
  uint8_t status = 0;
  while (in.Left() > 0) {
    uint32_t delta = 0;
    if (!in.Variable(delta)) return Bad(error, "a bad delta time");
    tick += delta;
    if (!in.Has(1)) return Bad(error, "an event is cut off");
    // A byte without its top bit is data already, so the previous status stays in force (running
    // status).
    if (in.Peek() & 0x80) status = in.Byte();
    if (status == 0) return Bad(error, "running status without a status byte");
    if (status == 0xFF) {
      if (!in.Has(1)) return Bad(error, "a meta event is cut off");
      const uint8_t type = in.Byte();
      uint32_t length = 0;
      if (!in.Variable(length) || !in.Has(length)) return Bad(error, "a meta event is cut off");
      const std::span<const uint8_t> data = in.Take(length);
      if (type == 0x2F) {
        if (in.Left() != 0) return Bad(error, "events after the end of a track");
        track.EndTick = tick;
        return true;
      }
      if (type == 0x03) track.Name.assign(data.begin(), data.end());
      // Zero marks a value not yet seen, so the first tempo in the file wins, whichever track
      // holds it.
      if (type == 0x51 && length == 3 && summary.MicrosPerQuarter == 0) {
        summary.MicrosPerQuarter = (uint32_t{data[0]} << 16) | (uint32_t{data[1]} << 8) | data[2];
      }
      if (type == 0x58 && length == 4 && summary.Numerator == 0) {
        summary.Numerator = data[0];
        summary.Denominator = 1 << data[1];
      }
      // Meta and system-exclusive events end running status; the next event must bring its own
      // status byte.
      status = 0;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (!in.Variable(length) || !in.Has(length)) return Bad(error, "a system-exclusive event is cut off");
      in.Take(length);
      status = 0;
      continue;
    }
    const uint8_t kind = status & 0xF0;
    // Program changes and channel pressure carry one data byte, the other channel messages two.
    const size_t dataBytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    if (!in.Has(dataBytes)) return Bad(error, "a channel event is cut off");
    const std::span<const uint8_t> data = in.Take(dataBytes);
    if (std::any_of(data.begin(), data.end(), [](uint8_t b) { return (b & 0x80) != 0; })) {
      return Bad(error, "a channel event's data byte has its top bit set");
    }
    if (track.Channel < 0) track.Channel = status & 0x0F;
    if (kind == 0x90 && data[1] > 0) ++track.NoteOns;
    // A note-on with velocity 0 is a release by convention.
    if (kind == 0x80 || (kind == 0x90 && data[1] == 0)) ++track.NoteOffs;
    if (kind == 0xC0 && track.Program < 0) track.Program = data[0];
  }
  return Bad(error, "a track has no end-of-track event");
}

}  // namespace

bool ReadMidi(std::span<const uint8_t> bytes, MidiSummary& summary, std::string& error) {
  summary = {};
  Reader in(bytes);
  // Fourteen bytes are the chunk name, its length and the three header fields. The size test has
  // to come first, because Big does not check.
  if (!in.Has(14) || in.Big(4) != 0x4D546864 /* MThd */) return Bad(error, "not a Standard MIDI File");
  const uint32_t headerLength = in.Big(4);
  if (headerLength < 6 || !in.Has(headerLength)) return Bad(error, "a short MIDI header");
  summary.Format = static_cast<int>(in.Big(2));
  const uint32_t trackCount = in.Big(2);
  summary.Division = static_cast<int>(in.Big(2));
  // A header longer than six bytes is accepted and its extra bytes are skipped.
  in.Take(headerLength - 6);
  if (summary.Division & 0x8000) return Bad(error, "time-code divisions are not supported");
  for (uint32_t i = 0; i < trackCount; ++i) {
    if (!in.Has(8) || in.Big(4) != 0x4D54726B /* MTrk */)
      return Bad(error, "track " + std::to_string(i) + " is missing");
    const uint32_t length = in.Big(4);
    if (!in.Has(length)) return Bad(error, "track " + std::to_string(i) + " is cut off");
    MidiTrackSummary track;
    // Take moves past the whole chunk beforehand, so ReadTrack cannot run into the next one.
    if (!ReadTrack(in.Take(length), summary, track, error)) {
      error = "track " + std::to_string(i) + ": " + error;
      return false;
    }
    summary.Tracks.push_back(std::move(track));
  }
  if (in.Left() != 0) return Bad(error, "bytes after the last track");
  return true;
}

}  // namespace midigen
