// ScriptRunner: plays a parsed script against the running game through the automation hook, one frame
// at a time. The app calls BeginFrame after the frame's platform events (so injected input reaches this
// frame's dispatch), asks WantsPicture before painting and calls AfterPresent once the frame is shown.
//
// The run ends with exit 0 after the last step (or `quit`), and with exit 1 when a step fails; the
// report names the step, what it waited for and the screens that were visible.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/script.h"
#include "engine/app/frame_clock.h"
#include "engine/app/input_state.h"
#include "engine/app/ui/automation.h"

namespace client {

struct ScriptHost {
  lattice::app::ui::Automation* Automation = nullptr;
  lattice::app::InputState* Input = nullptr;
  std::function<bool(const std::string& file, std::string* error)> SaveScreenshot;
  std::function<void(int exitCode)> Quit;
};

class ScriptRunner {
 public:
  ScriptRunner(std::vector<ScriptStep> steps, ScriptHost host);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  void BeginFrame(const lattice::app::FrameClock& clock);
  bool WantsPicture() const;
  void AfterPresent();
  // The game ended on its own while steps were left: a failure of the step that was running.
  void GameEnded();

  bool Done() const { return done; }
  int ExitCode() const { return exitCode; }
  const std::string& Report() const { return report; }  // the failure, empty after a good run

 private:
  struct LogSink;
  void Fail(const std::string& what);
  void Next();
  // Runs the current step this frame; true when it is complete and the next may run at once.
  bool Run(const lattice::app::FrameClock& clock);

  std::vector<ScriptStep> steps;
  ScriptHost host;
  std::shared_ptr<LogSink> log;
  size_t current = 0;
  double stepStarted = -1;  // unscaled seconds when the current step began
  int64_t framesLeft = 0;
  int phase = 0;         // click: 0 press, 1 release, 2 done; press: 0 down, 1 holding
  size_t logCursor = 0;  // wait-log looks at lines from here on
  bool done = false;
  int exitCode = 0;
  std::string report;
};

}  // namespace client
