// lattice-party: the game. One window, one loop: you against 19 bots with the keyboard, a game pad or the
// on-screen controls (the mouse acts as a finger). Without a display it runs headless and fast, with the
// local player scripted, so screenshots can be taken anywhere.
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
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
  cli.add_option("--seed", options.Match.Seed, "seed of the match");
  cli.add_option("--maps", options.Match.Maps,
                 "scene names of the maps, 1 to 4 (default: the first-run maps)")
      ->delimiter(',');
  cli.add_option("--name", options.Match.NickName, "your name in the match");
  cli.add_option("--skin", options.Match.SkinId, "your character (a catalogue id)");
  cli.add_option("--width", options.Width, "window width in pixels")->check(CLI::Range(160, 8192));
  cli.add_option("--height", options.Height, "window height in pixels")->check(CLI::Range(160, 8192));
  cli.add_flag("--portrait", portrait, "a phone held upright: swaps width and height");
  cli.add_flag("--headless", headless, "no window; the local player is scripted; fast");
  cli.add_flag("--fast", options.FakeClock, "every frame is exactly 1/60 s and nothing waits");
  cli.add_flag("--mute", options.Mute, "no sound (headless runs are muted)");
  cli.add_option("--max-frames", options.MaxFrames, "end after this many frames")
      ->check(CLI::NonNegativeNumber);
  cli.add_option("--screenshot", screenshots, "FRAME:FILE.png, repeatable: the picture of that frame");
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
  if (std::string problem;
      !options.RelayServer.empty() && !client::ParseRelayServer(options.RelayServer, &problem))
    return lattice::cli::UsageError("lattice-party", problem);
  if (portrait) std::swap(options.Width, options.Height);

  const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (!headless && !display && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    std::printf("no display here (DISPLAY is not set): playing headless, with the local player scripted\n");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    headless = true;
  }
  if (headless) {
    options.Hidden = true;
    options.FakeClock = true;
    options.Match.ScriptedLocalPlayer = true;
    options.Mute = true;
    options.PaintOnlyScreenshots = true;
  }
  if (const char* user = std::getenv("USER");
      user != nullptr && std::string(user) != "root" && options.Match.NickName == "You" && !headless) {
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
