// The headless match runner behind lattice-match: builds a match configuration the way a match start
// does (the game settings' template, the maps, the seed, the humans), runs a local session with
// scripted humans until the match is decided, and reports the events of interest. Also records every
// tick's input and commands, and plays such a recording back.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/session/session_runner.h"
#include "simulation/game.h"
#include "simulation/model/model.h"
#include "tools/content/content_loader.h"

namespace match {

inline constexpr const char* PLAYER_PROTOTYPE = "prototypes/Player";
inline constexpr int64_t DEFAULT_MAX_TICKS = 72000;  // 20 minutes of play at 60 ticks per second

enum class HumanInput { Run, Idle };

struct MatchOptions {
  std::vector<std::string> Maps;  // scene names or asset paths, 1 to 4
  int Humans = 1;
  int32_t Seed = 1;
  HumanInput Input = HumanInput::Run;
  int64_t MaxTicks = DEFAULT_MAX_TICKS;
  int SyncTest = 0;          // re-simulate the last N ticks after every tick, 0 for off
  bool DevCommands = false;  // slot 0 pushes the others through the map with developer commands
  std::string Record;        // file to write every tick's input and commands to
  bool Deaths = false;       // also report every death of a character as a "died" event
};

enum class Result { Decided, SyncMismatch, MaxTicks, Stopped };

struct Outcome {
  Result Ended = Result::Stopped;
  int32_t Ticks = 0;
  double TicksPerSecond = 0;
  uint64_t Checksum = 0;  // of the final verified frame
  int32_t WinnerSlot = -1;
  std::string WinnerName;
  std::string Error;  // why the session stopped, or the sync test's finding
};

// One event of interest, as lattice-match prints it.
struct MatchEvent {
  // "qualified", "eliminated", "round_finished", "map_changed", "match_finished", "died", "timed_out"
  std::string Kind;
  int32_t Tick = 0;
  int32_t Map = 0;  // index of the map in the match (0 = first)
  int32_t Slot = -1;
  std::string Name;
  int32_t Position = 0;
  std::string Scene;  // map_changed: the new map
  double X = 0;       // died: where the character was on the tick it died
  double Y = 0;
  bool Winner = false;  // qualified or eliminated: position 1 on the last map, the match's winner
};

class MatchRunner {
 public:
  // A new match from the options; null and the problem when they do not fit the content.
  static std::unique_ptr<MatchRunner> Create(const content::LoadedContent& content,
                                             game::RuntimeConfig matchTemplate, const MatchOptions& options,
                                             std::string* error);
  // A recorded match; null and the problem when the recording does not read.
  static std::unique_ptr<MatchRunner> FromRecording(const content::LoadedContent& content,
                                                    const std::string& file, int syncTest,
                                                    std::string* error);
  ~MatchRunner();

  // Writes "TICK CHECKSUM" for every verified frame of the run to `file` (the frame after the first
  // tick is tick 1); false and the problem when the file cannot be written.
  bool WriteChecksumsTo(const std::string& file, std::string* error);

  Outcome Run(const std::function<void(const MatchEvent&)>& onEvent);
  // Called before each tick with its input (a viewer puts the keyboard on slot 0), and after it with
  // the verified frame; AfterTick returning false stops the match.
  std::function<void(lattice::TickInputRecord&)> BeforeTick;
  std::function<bool(lattice::SimFrame&)> AfterTick;

  const game::RuntimeConfig& Config() const { return config; }
  // Marks a result event as the winner's when it is position 1 on the last map.
  static void MarkWinner(MatchEvent& event, lattice::SimFrame& frame);
  // What the runner changed or assumed while building the match (for standard error).
  const std::vector<std::string>& Warnings() const { return warnings; }
  int PlayerCount() const { return players; }

 private:
  MatchRunner() = default;
  bool StartSession(const content::LoadedContent& content, int syncTest, std::string* error);
  lattice::TickInputRecord ScriptedInput(int32_t tick);
  // The last map is over: every character on it has its result.
  bool IsDecided();
  std::string NameOf(lattice::EntityHandle entity, lattice::PlayerSlot slot);
  // Adds a "died" event for every character that was alive after the previous tick and is not now
  // (with the tick number the other events use: the tick that computed the frame).
  void ReportDeaths();
  // Adds a "timed_out" event, ahead of the tick's results, when the map's time-out ran out.
  void ReportTimeout();

  const content::LoadedContent* content = nullptr;
  game::PlatformerGame game;
  game::RuntimeConfig config;
  std::vector<uint8_t> configBytes;
  int players = 20;
  MatchOptions options;
  std::unique_ptr<lattice::SessionRunner> runner;
  std::vector<MatchEvent> pending;
  std::vector<std::string> warnings;

  struct Recording;
  std::unique_ptr<Recording> recording;      // writing
  std::unique_ptr<std::ofstream> checksums;  // every verified frame's checksum, when asked
  std::string checksumsFile;
  std::vector<lattice::TickInputRecord> replay;  // playing back
  std::optional<uint64_t> replayChecksum;
  bool replaying = false;
  std::vector<lattice::EntityHandle> aliveBefore;  // characters alive after the previous tick, sorted
  bool timeoutArmed = false;                       // the map's time-out ran after the previous tick
  lattice::Fixed lastTimeoutCounter;
};

// The scene names the match runner accepts and how lattice-match --list-maps shows them.
std::string ListMapLine(const content::MapSummary& map);

}  // namespace match
