// Scripted runs of the game (`lattice-party --script FILE`): one step a line, `#` starts a comment (outside
// double quotes), times in seconds, paths as the automation hook names nodes ("MainMenuView/Play").
//
//   wait PATH [TIMEOUT]       until the node is visible (default 30 s)
//   wait-log TEXT [TIMEOUT]   until a log line written since the last wait-log's line contains TEXT
//   wait-file FILE [TIMEOUT]  until the file exists (another run's screenshot: two runs keep in step)
//   click PATH                press and release at the node's centre
//   type PATH TEXT            replaces the text input's text
//   press INPUT [SECONDS]     holds left, right, up, down, jump, dash or push (default one frame)
//   key KEY [SECONDS]         holds a keyboard key (a-z, 0-9, kp0, space, return, escape, tab, f1-f12):
//                             the development shortcuts
//   frames N                  lets N frames pass
//   expect PATH TEXT          the node's text contains TEXT
//   screenshot FILE           the picture of the next frame, as PNG
//   quit                      ends the run (exit 0)
//
// TEXT is the rest of the line, or one double-quoted token ("\"" and "\\" escape) where it must keep a
// `#`, end in a number or have leading or trailing spaces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/input_state.h"

namespace client {

struct ScriptStep {
  enum class Kind { Wait, WaitLog, WaitFile, Click, Type, Press, Key, Frames, Expect, Screenshot, Quit };
  static constexpr double DEFAULT_TIMEOUT = 30;

  Kind Action = Kind::Quit;
  int Line = 0;
  std::string Source;  // the line as written, without its comment
  std::string Path;    // wait, click, type, expect; the file of wait-file and screenshot
  std::string Text;    // wait-log, type, expect
  double Seconds = 0;  // wait, wait-log and wait-file: the time-out; press and key: how long (0: one frame)
  int64_t Frames = 0;
  lattice::app::Key Held = lattice::app::Key::Unknown;  // press and key
};

struct ScriptParse {
  std::vector<ScriptStep> Steps;
  std::string Error;  // "line N: ..." when the script does not read
  bool Ok() const { return Error.empty(); }
};

ScriptParse ParseScript(std::string_view text);

// The key a `press` input stands for (left, right, up, down, jump, dash, push); Unknown for others.
lattice::app::Key KeyOfInput(std::string_view input);
// The key of a `key` step's name; Unknown for others.
lattice::app::Key KeyOfName(std::string_view name);

}  // namespace client
