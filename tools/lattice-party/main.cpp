// lattice-party: the game. One window, one loop: the start-up sequence, the menus and their flow (the
// tutorial, the name, the first match, results, the next match), you against 19 bots with the keyboard, a
// game pad or the on-screen controls (the mouse acts as a finger). A match asked for on the command line
// (--match, --maps, --seed, --name, --skin) opens at once and the program ends after it; so does a run
// without a display, headless and fast with the local player scripted, so screenshots can be taken
// anywhere. --script runs steps through the automation hook (client/app/script.h).
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "client/app/game_app.h"
#include "client/lobby/relay_endpoint.h"
#include "client/match/match_viewer.h"
#include "engine/cli/cli.h"

namespace {

// "FRAME:FILE.png"; false with the reason when it does not read.
bool ParseFrameShot(const std::string& text, std::map<uint64_t, std::string>& shots, std::string* error) {
  std::map<int, std::string> parsed;
  if (!client::ParseScreenshot(text, parsed, error)) return false;
  for (const auto& [frame, file] : parsed) {
    if (frame <= 0) {
      *error = "a screenshot's frame counts from 1: '" + text + "'";
      return false;
    }
    shots[static_cast<uint64_t>(frame)] = file;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Lattice Party: a party platformer. You against 19 bots."};
  client::GameOptions options;
  std::vector<std::string> screenshots;
  bool headless = false;
  bool portrait = false;
  bool match = false;
  std::string scriptFile;
  auto* seed = cli.add_option("--seed", options.Match.Seed, "seed of the match (a match at once)");
  auto* maps =
      cli.add_option("--maps", options.Match.Maps,
                     "scene names of the maps, 1 to 4 (a match at once; default: the first-run maps)")
          ->delimiter(',');
  auto* name = cli.add_option("--name", options.Match.NickName, "your name in the match (a match at once)");
  auto* skin =
      cli.add_option("--skin", options.Match.SkinId, "your character, a catalogue id (a match at once)");
  cli.add_flag("--match", match, "straight into a match against bots, ending after it (no menus)");
  cli.add_option("--script", scriptFile, "run the steps of FILE through the automation hook");
  cli.add_option("--width", options.Width, "window width in pixels")->check(CLI::Range(160, 8192));
  cli.add_option("--height", options.Height, "window height in pixels")->check(CLI::Range(160, 8192));
  cli.add_flag("--portrait", portrait, "a phone held upright: swaps width and height");
  cli.add_flag("--headless", headless, "no window; the local player is scripted; fast");
  cli.add_flag("--fast", options.FakeClock, "every frame is exactly 1/60 s and nothing waits");
  cli.add_flag("--mute", options.Mute, "no sound (headless runs are muted)");
  cli.add_option("--max-frames", options.MaxFrames, "end after this many frames")
      ->check(CLI::NonNegativeNumber);
  cli.add_option("--debug-menu", options.OpenDebugMenuAtFrame,
                 "development: open the debug menu at this frame (as F12 would)")
      ->check(CLI::PositiveNumber);
  cli.add_flag("--profiler", options.ProfilerHud, "development: show the profiler overlay from the start");
  cli.add_option("--screenshot", screenshots, "FRAME:FILE.png, repeatable: the picture of that frame");
  cli.add_option("--lose-connection", options.LoseConnectionAtFrame,
                 "development: the connection is lost at this frame (the match screen's Connection Failed)");
  bool online = false;
  bool offline = false;
  cli.add_flag("--online", online,
               "PLAY quick-matches through the relay (the default of a game in real time): the one inside "
               "the game on loopback, or --server's");
  cli.add_flag("--offline", offline, "PLAY starts a local match against bots, with no relay at all");
  std::string server;
  cli.add_option("--server", server,
                 "HOST:PORT of a relay-server to play on (else LATTICE_RELAY_SERVER; else offline through a "
                 "relay inside the game)");
  if (const auto exit = lattice::cli::Parse("lattice-party", cli, argc, argv)) return *exit;
  for (const std::string& shot : screenshots) {
    std::string problem;
    if (!ParseFrameShot(shot, options.Screenshots, &problem))
      return lattice::cli::UsageError("lattice-party", problem);
  }
  options.RelayServer = client::ConfiguredRelayServer(server);
  if (online && offline)
    return lattice::cli::UsageError("lattice-party", "--online and --offline exclude each other");
  if (offline && !options.RelayServer.empty())
    return lattice::cli::UsageError("lattice-party", "--offline and --server exclude each other");
  if (std::string problem;
      !options.RelayServer.empty() && !client::ParseRelayServer(options.RelayServer, &problem))
    return lattice::cli::UsageError("lattice-party", problem);
  if (portrait) std::swap(options.Width, options.Height);
  if (!scriptFile.empty()) {
    std::ifstream file(scriptFile);
    if (!file) return lattice::cli::UsageError("lattice-party", "cannot read the script " + scriptFile);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    client::ScriptParse parsed = client::ParseScript(text);
    if (!parsed.Ok()) return lattice::cli::UsageError("lattice-party", scriptFile + ": " + parsed.Error);
    if (parsed.Steps.empty()) return lattice::cli::UsageError("lattice-party", scriptFile + ": no steps");
    options.Script = std::move(parsed.Steps);
  }
  match = match || seed->count() > 0 || maps->count() > 0 || name->count() > 0 || skin->count() > 0;

  const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (!headless && !display && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    std::printf("no display here (DISPLAY is not set): playing headless, with the local player scripted\n");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    headless = true;
  }
  // Headless without a script has nobody to press anything: it plays the match with the player scripted.
  options.StartAtMenus = !match && !(headless && options.Script.empty());
  // A game in real time plays through the relay, the one inside it unless a server is named: the same
  // code as online play above the transport. Headless runs step a fake clock the relay does not follow,
  // so they play local matches unless asked otherwise.
  options.Online = online || !options.RelayServer.empty() || (!headless && !offline);
  if (headless) {
    options.Hidden = true;
    options.FakeClock = true;
    options.Match.ScriptedLocalPlayer = !options.StartAtMenus && options.Script.empty();
    options.Mute = true;
    options.PaintOnlyScreenshots = !options.ProfilerHud;  // the profiler measures painted frames
  }
  if (const char* user = std::getenv("USER"); user != nullptr && std::string(user) != "root" &&
                                              options.Match.NickName == "You" && !headless &&
                                              name->count() == 0) {
    options.Match.NickName = user;
  }
  options.ContentRoot = client::FindContentRoot(LATTICE_SOURCE_CONTENT);

  std::string error;
  bool badMatch = false;
  auto app = client::GameApp::Create(options, &error, &badMatch);
  if (!app) {
    std::cerr << "lattice-party: " << error << "\n";
    return badMatch ? 2 : 1;
  }
  std::printf(
      "Lattice Party: arrows/WASD or the joystick move, Space or the jump button jumps, Shift dashes, E "
      "pushes, Esc quits.\n");
  return app->Run();
}
