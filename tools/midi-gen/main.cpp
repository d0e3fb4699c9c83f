// midi-gen: turns a text score (see midi_score.h) into a Standard MIDI File.
//   midi-gen SCORE [-o OUT.mid]   writes OUT (default: the score's path with .mid)
//   midi-gen SCORE --check        exit 1 when OUT differs from what the score gives
// Exit codes: 0 done, 1 check found a difference, 2 a bad score or file.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/midi-gen/midi_file.h"
#include "tools/midi-gen/midi_score.h"

namespace {

// Reads in binary mode, so no line ending is translated and the bytes can be compared exactly. An
// empty file gives true and an empty text.
bool ReadFile(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes a Standard MIDI File from a text score"};
  std::filesystem::path score;
  std::filesystem::path output;
  bool check = false;
  app.add_option("score", score, "the text score")->required();
  app.add_option("-o,--output", output, "the MIDI file (default: the score's path with .mid)");
  app.add_flag("--check", check, "compare with the MIDI file instead of writing it");
  // The macro returns from main itself on bad arguments or a request for help.
  CLI11_PARSE(app, argc, argv);
  // replace_extension changes its path in place, so it works on a copy: "songs/a.txt" gives
  // "songs/a.mid" and score stays intact for the messages.
  if (output.empty()) output = std::filesystem::path(score).replace_extension(".mid");

  std::string text;
  if (!ReadFile(score, text)) {
    std::fprintf(stderr, "midi-gen: cannot read %s\n", score.string().c_str());
    return 2;
  }
  midigen::Song song;
  std::string error;
  if (!midigen::ParseScore(text, song, error)) {
    std::fprintf(stderr, "midi-gen: %s: %s\n", score.string().c_str(), error.c_str());
    return 2;
  }
  // Both modes need the bytes; --check compares them and the normal mode writes them.
  const std::vector<uint8_t> bytes = midigen::WriteMidi(song);

  if (check) {
    std::string existing;
    if (!ReadFile(output, existing)) {
      std::fprintf(stderr, "midi-gen: cannot read %s\n", output.string().c_str());
      return 2;
    }
    // Sizes are compared first because this std::equal takes no end for the second range and would
    // read past a shorter file. The cast matters where char is signed: a stored 0xFF would be -1
    // and never equal 255.
    if (existing.size() != bytes.size() ||
        !std::equal(bytes.begin(), bytes.end(), existing.begin(),
                    [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); })) {
      std::fprintf(stderr, "midi-gen: %s is not what %s gives; run midi-gen %s\n", output.string().c_str(),
                   score.string().c_str(), score.string().c_str());
      return 1;
    }
    std::printf("midi-gen: %s is up to date\n", output.string().c_str());
    return 0;
  }

  // The old file is truncated only now, after the score has parsed, so a bad score leaves it as it
  // was.
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test below also catches a write that fails only then.
  out.close();
  if (!out) {
    std::fprintf(stderr, "midi-gen: cannot write %s\n", output.string().c_str());
    return 2;
  }
  std::printf("midi-gen: wrote %s (%d bars, %.1f s, %zu tracks, %zu notes)\n", output.string().c_str(),
              song.Bars, song.Seconds(), song.Tracks.size(), song.NoteCount());
  return 0;
}
