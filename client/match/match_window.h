// A window onto a local session: each frame it reads the keyboard into the local slot's input, advances
// the session at 60 ticks per second, draws the verified frame and takes the screenshots asked for.
// The same loop runs headless (SDL's offscreen driver) for screenshots on machines without a display.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "client/match/match_renderer.h"
#include "engine/session/session_runner.h"

namespace client {

struct MatchWindowOptions {
  std::string Title = "Lattice Party";
  int Width = 1280;
  int Height = 720;
  int LocalSlot = 0;
  bool Headless = false;                   // no window on screen; run as fast as possible
  bool KeyboardControl = true;             // the keyboard steers the local slot
  int MaxTicks = 0;                        // stop after this many ticks (0: until closed or decided)
  std::map<int, std::string> Screenshots;  // tick -> PNG file
  std::filesystem::path ArtFolder;         // the SVG art (empty: the default, see match_viewer.h)
};

// Fills the input of every slot for a tick; the window then replaces the local slot's with the keyboard.
using TickInputSource = std::function<void(lattice::SimFrame& frame, lattice::TickInputRecord& record)>;
// Once the match is over, the line to show over its final picture (the window then stays a moment and
// closes); nothing while it goes on.
using MatchOverCheck = std::function<std::optional<std::string>(lattice::SimFrame& frame)>;

struct MatchWindowResult {
  bool Ok = true;
  std::string Error;
  int Ticks = 0;
  bool Closed = false;  // the person closed the window or pressed Escape
};

MatchWindowResult RunMatchWindow(lattice::SessionRunner& runner, const MatchWindowOptions& options,
                                 const TickInputSource& inputs, const MatchOverCheck& over = {});

}  // namespace client
