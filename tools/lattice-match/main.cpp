// lattice-match: runs a headless match of the game and reports how it went.
//
//   lattice-match --maps A[,B,C,D] [--humans H] [--seed S] [--human-input run|idle] [--max-ticks N]
//                 [--sync-test N] [--record FILE] [--replay FILE] [--checksums FILE] [--dev-commands]
//                 [--json]
//   lattice-match --list-maps
//
// Exit status: 0 the match was decided, 1 the sync test (or a replay) found a mismatch, 2 bad arguments
// or bad content (or a session that stopped), 3 --max-ticks ran out.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "client/match/match_viewer.h"
#include "engine/cli/cli.h"
#include "tools/lattice-match/connected_match.h"
#include "tools/lattice-match/match_runner.h"

namespace {

constexpr int EXIT_DECIDED = 0;
constexpr int EXIT_MISMATCH = 1;
constexpr int EXIT_BAD_INPUT = 2;
constexpr int EXIT_OUT_OF_TICKS = 3;

// Pads with zeros to 16 digits, the full width of 64 bits, so 255 becomes `00000000000000ff` and
// checksums line up and compare as text. The 17th character is the terminator. The cast makes the
// argument fit `%llx` whatever type uint64_t is on the platform.
std::string ChecksumText(uint64_t checksum) {
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(checksum));
  return text;
}

// There is no default label, so a compiler can warn when Result gains a value that is not handled
// here. The return after the switch covers values outside the enumeration.
int ExitCode(match::Result ended) {
  switch (ended) {
    case match::Result::Decided:
      return EXIT_DECIDED;
    case match::Result::SyncMismatch:
      return EXIT_MISMATCH;
    case match::Result::MaxTicks:
      return EXIT_OUT_OF_TICKS;
    case match::Result::Stopped:
      return EXIT_BAD_INPUT;
  }
  return EXIT_BAD_INPUT;
}

// Writes one line per event, and the kind decides which fields it has. The map index starts at 0
// in JSON but at 1 in the text form, so index 0 is printed as `map 1`.
void PrintEvent(const match::MatchEvent& event, bool json) {
  if (json) {
    nlohmann::json line = {{"event", event.Kind}, {"tick", event.Tick}, {"map", event.Map}};
    if (event.Kind == "qualified" || event.Kind == "eliminated") {
      line["slot"] = event.Slot;
      line["name"] = event.Name;
      line["position"] = event.Position;
      if (event.Winner) line["winner"] = true;
    }
    if (event.Kind == "map_changed") line["scene"] = event.Scene;
    if (event.Kind == "died") {
      line["slot"] = event.Slot;
      line["name"] = event.Name;
      // Rounds to two decimals: 12.3456 becomes 1234.56, then 1235, then 12.35. The text form
      // prints the coordinates without this rounding.
      line["x"] = std::round(event.X * 100) / 100;
      line["y"] = std::round(event.Y * 100) / 100;
    }
    // The replace handler matters because names may hold invalid UTF-8, on which dump would
    // otherwise throw in the middle of a match.
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return;
  }
  std::cout << "tick " << event.Tick << ", map " << event.Map + 1 << ": ";
  // Tested before the kind, so in the text form the winner's line says that the match was won and
  // not that the player qualified. The JSON form keeps the kind and adds `winner`.
  if (event.Winner) {
    std::cout << "won the match #1 slot " << event.Slot << " " << event.Name << "\n";
  } else if (event.Kind == "qualified" || event.Kind == "eliminated") {
    std::cout << (event.Kind == "qualified" ? "qualified" : "eliminated") << " #" << event.Position
              << " slot " << event.Slot << " " << event.Name << "\n";
  } else if (event.Kind == "map_changed") {
    std::cout << "next map " << event.Scene << "\n";
  } else if (event.Kind == "timed_out") {
    std::cout << "time is up: everybody left is decided\n";
  } else if (event.Kind == "died") {
    std::cout << "died slot " << event.Slot << " " << event.Name << " at (" << event.X << ", " << event.Y
              << ")\n";
  } else {
    // Takes each kind not named above, and all but round_finished are printed as `match finished`.
    // A new kind therefore needs its own branch before this one.
    std::cout << (event.Kind == "round_finished" ? "round finished" : "match finished") << "\n";
  }
}

// The first option given that does not go with --connect (or needs it); empty when they fit.
std::string ConnectConflict(const CLI::App& app, bool connected) {
  // app.count counts what was typed, not what differs from the default, so `--human-input run` is
  // refused with --connect although `run` is the default. The names in both lists must be
  // registered in main, since CLI11 throws for an option it does not know.
  if (connected) {
    for (const char* local : {"--view", "--screenshot", "--record", "--replay", "--dev-commands",
                              "--sync-test", "--deaths", "--human-input"}) {
      if (app.count(local) > 0)
        return std::string(local) + " does not go with --connect (a networked client runs headless)";
    }
    return {};
  }
  for (const char* remote : {"--room", "--create", "--players"}) {
    if (app.count(remote) > 0) return std::string(remote) + " needs --connect";
  }
  return {};
}

}  // namespace

// Works in stages that each end the program on failure: parse the options, load the content, build
// the runner, then play. A networked match returns from its own branch, so everything about the
// viewer and the local run comes after it.
int main(int argc, char** argv) {
  CLI::App app{"Runs a headless match of the game: maps, humans and bots, until one winner is left."};
  std::string mapList;
  match::MatchOptions options;
  std::string humanInput = "run";
  std::string replay;
  std::string contentDir = LATTICE_CONTENT_DIR;
  std::string settingsFile;
  bool json = false;
  bool listMaps = false;
  // CLI11 writes through the references given to it here, so these variables must stay alive until
  // Parse has returned. An option that is not given leaves its variable at the value set
  // beforehand.
  app.add_option("--maps", mapList, "maps to play, by scene name: A[,B,C,D]");
  app.add_option("--humans", options.Humans, "scripted human players (slots 0 to H-1)")
      ->capture_default_str();
  app.add_option("--seed", options.Seed, "seed of the match")->capture_default_str();
  app.add_option("--human-input", humanInput, "what the humans do: run (right, jumping now and then) or idle")
      ->check(CLI::IsMember({"run", "idle"}))
      ->capture_default_str();
  app.add_option("--max-ticks", options.MaxTicks, "stop after this many ticks")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--sync-test", options.SyncTest, "re-simulate the last N ticks after every tick and compare")
      ->check(CLI::Range(0, 64));
  std::string checksumsFile;
  app.add_option("--checksums", checksumsFile,
                 "write every tick's checksum to FILE, one \"TICK CHECKSUM\" line per verified frame");
  app.add_option("--record", options.Record, "write every tick's input and commands to FILE");
  app.add_option("--replay", replay, "play a recording back (its maps, seed and players)");
  app.add_flag("--dev-commands", options.DevCommands,
               "slot 0 moves the others on through the map with developer commands, every half second");
  app.add_flag("--deaths", options.Deaths, "also report every death of a character (where and when)");
  app.add_flag("--json", json, "one JSON line per event of interest, then a summary line");
  app.add_flag("--list-maps", listMaps, "print the maps of the content and stop");
  // Empty means a local match, and this is what the code below tests. The text is not read as an
  // address until the content is loaded and the runner is built, so errors in those are reported
  // first.
  std::string connect;
  match::ConnectOptions connectOptions;
  app.add_option("--connect", connect, "play as one networked client of a relay server at HOST:PORT");
  app.add_option("--room", connectOptions.Room,
                 "with --connect: the room to join (or to create with --create)");
  app.add_flag("--create", connectOptions.Create, "with --connect: create the room");
  app.add_option("--players", connectOptions.Players,
                 "with --connect: people the session waits for in the room")
      ->check(CLI::Range(1, 20));
  bool view = false;
  std::vector<std::string> screenshotArgs;
  app.add_flag(
      "--view", view,
      "watch in a window; slot 0 follows the keyboard (arrows/WASD, Space jumps, Shift dashes, E pushes)");
  app.add_option("--screenshot", screenshotArgs,
                 "TICK:FILE.png: write that tick's picture (repeatable; no window needed)");
  app.add_option("--content", contentDir, "the content folder")->capture_default_str();
  app.add_option("--settings", settingsFile,
                 "the game settings file (default: <content>/settings/GameSettings.json)");
  if (const auto exit = lattice::cli::Parse("lattice-match", app, argc, argv)) return *exit;
  // The IsMember check has already limited the word to `run` and `idle`, so everything but `idle`
  // can count as `run`.
  options.Input = humanInput == "idle" ? match::HumanInput::Idle : match::HumanInput::Run;
  // A networked client runs headless from the relay's input alone; the local-match options have no
  // meaning there, and the room options none without it.
  const std::string refused = ConnectConflict(app, !connect.empty());
  if (!refused.empty()) {
    std::cerr << "lattice-match: " << refused << "\n";
    return EXIT_BAD_INPUT;
  }

  // Comes before --list-maps is handled because the list is taken from the loaded content. Content
  // that does not load therefore fails that option too.
  const content::LoadedContent loaded = content::LoadContent(contentDir);
  if (!loaded.Ok()) {
    for (const std::string& line : loaded.Errors)
      std::cerr << line << "\n";
    std::cerr << "lattice-match: the content in " << contentDir << " does not load\n";
    return EXIT_BAD_INPUT;
  }
  if (listMaps) {
    for (const content::MapSummary& map : loaded.Maps)
      std::cout << match::ListMapLine(map) << "\n";
    // EXIT_DECIDED serves as plain success here; no match has been played.
    return EXIT_DECIDED;
  }

  std::string error;
  std::unique_ptr<match::MatchRunner> runner;
  if (!replay.empty()) {
    // A recording brings its own maps. Of the collected options only SyncTest is handed to
    // FromRecording, so --seed and --humans have no effect on a replay.
    if (!mapList.empty() || !options.Record.empty()) {
      std::cerr << "lattice-match: --replay plays the recording's own match (no --maps, no --record)\n";
      return EXIT_BAD_INPUT;
    }
    runner = match::MatchRunner::FromRecording(loaded, replay, options.SyncTest, &error);
  } else {
    // This holds for a networked match too: its configuration is built from --maps in the same
    // way.
    if (mapList.empty()) {
      std::cerr << "lattice-match: --maps is required (or --list-maps, or --replay)\n";
      return EXIT_BAD_INPUT;
    }
    // A missing comma is clamped to the length of the text, so the last name runs to the end and
    // `start` then passes the limit. `A,B` gives A with the comma at 1, B with the end at 3, and
    // stops at 4. Because the loop still runs when `start` equals the length, a trailing comma
    // adds an empty name.
    for (size_t start = 0; start <= mapList.size();) {
      const size_t comma = std::min(mapList.find(',', start), mapList.size());
      options.Maps.push_back(mapList.substr(start, comma - start));
      start = comma + 1;
    }
    game::RuntimeConfig matchTemplate;
    const std::string settings =
        settingsFile.empty() ? contentDir + "/settings/GameSettings.json" : settingsFile;
    if (const auto problems = content::ReadMatchTemplate(settings, matchTemplate); !problems.empty()) {
      for (const std::string& line : problems)
        std::cerr << line << "\n";
      return EXIT_BAD_INPUT;
    }
    // A networked match takes its number of people from --players. It must be copied before
    // Create, because the configuration handed to RunConnected comes from this runner.
    if (!connect.empty()) options.Humans = connectOptions.Players;
    runner = match::MatchRunner::Create(loaded, std::move(matchTemplate), options, &error);
  }
  // Both ways of building the runner signal failure with a null pointer and leave the reason in
  // `error`.
  if (runner == nullptr) {
    std::cerr << "lattice-match: " << error << "\n";
    return EXIT_BAD_INPUT;
  }

  // Set up before the run, so that a failure ends the program before a tick is played. The
  // conflict with --connect is refused here and not in ConnectConflict.
  if (!checksumsFile.empty()) {
    if (!connect.empty()) {
      std::cerr << "lattice-match: --checksums works on a local match (not with --connect)\n";
      return EXIT_BAD_INPUT;
    }
    if (!runner->WriteChecksumsTo(checksumsFile, &error)) {
      std::cerr << "lattice-match: " << error << "\n";
      return EXIT_BAD_INPUT;
    }
  }

  if (!connect.empty()) {
    if (!match::ParseHostPort(connect, connectOptions.Host, connectOptions.Port, &error)) {
      std::cerr << "lattice-match: " << error << "\n";
      return EXIT_BAD_INPUT;
    }
    // --max-ticks is bound to the local options and has to be carried over by hand, while the
    // room, the creation flag and the number of players are bound to `connectOptions` directly.
    connectOptions.MaxTicks = options.MaxTicks;
    // Only the configuration of the runner is used in this branch. The runner itself is never run;
    // the session plays the match.
    const match::ConnectedOutcome connected =
        match::RunConnected(loaded, runner->Config(), connectOptions,
                            [json](const match::MatchEvent& event) { PrintEvent(event, json); });
    const match::Outcome& outcome = connected.Match;
    if (!outcome.Error.empty()) std::cerr << "lattice-match: " << outcome.Error << "\n";
    // A winner is printed only for a Decided result. If a desync was reported, the summary says
    // that there is none, even when the outcome holds a slot and a name.
    const bool decided = outcome.Ended == match::Result::Decided;
    nlohmann::json maps = nlohmann::json::array();
    for (const auto& [map, checksum] : connected.MapChecksums)
      maps.push_back({{"map", map}, {"checksum", ChecksumText(checksum)}});
    if (json) {
      // `winner` starts as null so that the key is present however the match ended. Adding 0.5
      // before the cast rounds to the nearest whole number: 59.6 becomes 60.1 and then 60.
      nlohmann::json summary = {{"winner", nullptr},
                                {"ticks", outcome.Ticks},
                                {"ticks_per_second", static_cast<int64_t>(outcome.TicksPerSecond + 0.5)},
                                {"checksum", ChecksumText(outcome.Checksum)},
                                {"map_checksums", maps}};
      if (decided) summary["winner"] = {{"slot", outcome.WinnerSlot}, {"name", outcome.WinnerName}};
      std::cout << summary.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
      std::cout << (decided ? "winner: slot " + std::to_string(outcome.WinnerSlot) + " " + outcome.WinnerName
                            : std::string("no winner"))
                << "\n"
                << outcome.Ticks << " ticks, checksum " << ChecksumText(outcome.Checksum) << ", maps "
                << maps.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
    return ExitCode(outcome.Ended);
  }

  std::unique_ptr<client::MatchViewer> viewer;
  // --screenshot alone also needs a viewer, but a headless one. With --view there is a window, and
  // screenshots can be taken along with it.
  if (view || !screenshotArgs.empty()) {
    client::MatchViewerOptions viewerOptions;
    viewerOptions.Title = "lattice-match";
    viewerOptions.Headless = !view;
    viewerOptions.ArtFolder = std::filesystem::path(contentDir) / "art";
    for (const std::string& shot : screenshotArgs) {
      // Runs for each --screenshot before the viewer is opened, so a malformed one ends the
      // program without a window appearing.
      if (!client::ParseScreenshot(shot, viewerOptions.Screenshots, &error)) {
        std::cerr << "lattice-match: " << error << "\n";
        return EXIT_BAD_INPUT;
      }
    }
    viewer = client::MatchViewer::Open(viewerOptions, &error);
    if (viewer == nullptr) {
      std::cerr << "lattice-match: cannot open the viewer: " << error << "\n";
      return EXIT_BAD_INPUT;
    }
    if (view) {
      // Puts the keyboard's input into slot 0 in the wire encoding, replacing what the record
      // held. Without a window the hook is not set, and slot 0 keeps its input. `viewer` is
      // captured by reference and lives in main's scope, so it is still there for the whole of
      // Run.
      runner->BeforeTick = [&viewer](lattice::TickInputRecord& input) {
        const auto bytes = game::EncodeWireInput(viewer->KeyboardInput());
        input.Slots[0].Input.assign(bytes.begin(), bytes.end());
      };
    }
    // Events are polled after each tick, even when its frame is not shown, so that the window
    // keeps responding. Pace is reached only for a frame that was shown; a tick the viewer does
    // not want returns early and adds no delay. False is returned when PollEvents gives false or a
    // frame cannot be shown, and in the second case the reason is printed here.
    runner->AfterTick = [&viewer, &error](lattice::SimFrame& frame) {
      if (!viewer->PollEvents()) return false;
      if (!viewer->WantsFrame(frame.Number())) return true;
      if (!viewer->Show(frame, &error)) {
        std::cerr << "lattice-match: " << error << "\n";
        return false;
      }
      viewer->Pace();
      return true;
    };
  }

  for (const std::string& warning : runner->Warnings())
    std::cerr << "lattice-match: " << warning << "\n";
  // Events are printed from the callback while the match runs, so they come ahead of the summary
  // on standard output.
  const match::Outcome outcome =
      runner->Run([json](const match::MatchEvent& event) { PrintEvent(event, json); });
  if (!outcome.Error.empty()) std::cerr << "lattice-match: " << outcome.Error << "\n";
  const bool decided = outcome.Ended == match::Result::Decided;
  // The JSON summary has no `event` key, which lets a reader tell it from the event lines before
  // it. Unlike that of a networked match, it has no `map_checksums`.
  if (json) {
    nlohmann::json summary = {{"winner", nullptr},
                              {"ticks", outcome.Ticks},
                              {"ticks_per_second", static_cast<int64_t>(outcome.TicksPerSecond + 0.5)},
                              {"checksum", ChecksumText(outcome.Checksum)}};
    if (decided) summary["winner"] = {{"slot", outcome.WinnerSlot}, {"name", outcome.WinnerName}};
    std::cout << summary.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    if (decided) {
      std::cout << "winner: slot " << outcome.WinnerSlot << " " << outcome.WinnerName << "\n";
    } else {
      std::cout << "no winner\n";
    }
    std::cout << outcome.Ticks << " ticks, " << static_cast<int64_t>(outcome.TicksPerSecond + 0.5)
              << " ticks per second, checksum " << ChecksumText(outcome.Checksum) << "\n";
  }
  // The status follows the result alone: an error message printed above does not change it.
  return ExitCode(outcome.Ended);
}
