/*
 * Plays a parsed script against the running game, frame by frame. BeginFrame calls Run for the
 * current step, and while Run answers true, Next moves on and resets the per-step state; a false
 * answer means the step goes on next frame or has failed. A screenshot needs both ends of a frame:
 * Run requests it, AfterPresent writes it, and the following Run sees that it is done. The end of
 * the script asks the host to quit with 0, a failure with 1.
 */
#include "client/app/script_runner.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "engine/app/ui/widgets.h"

namespace client {

using Kind = ScriptStep::Kind;

struct ScriptRunner::LogSink : spdlog::sinks::base_sink<std::mutex> {
  // The index of the first line at or after `from` that contains `text`, or -1.
  long Find(size_t from, const std::string& text) {
    // base_sink holds this same mutex while it calls sink_it_, so a line logged on another thread
    // cannot move the vector during the search. Nothing in here may log to this sink, as the mutex
    // is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
    return -1;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    // The payload is only a view into the message, so the text has to be copied.
    lines.emplace_back(message.payload.data(), message.payload.size());
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines;
};

namespace {

std::string Seconds(double seconds) {
  std::string text = fmt::format("{:.2f}", seconds);
  // The dot stops the loop, so zeros before it survive: 10.00 becomes "10." and then "10", while
  // 2.50 becomes "2.5".
  while (text.back() == '0')
    text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

ScriptRunner::ScriptRunner(std::vector<ScriptStep> script, ScriptHost scriptHost)
    : steps(std::move(script)), host(std::move(scriptHost)), log(std::make_shared<LogSink>()) {
  // Collecting begins here; lines logged earlier cannot satisfy a wait-log.
  spdlog::default_logger()->sinks().push_back(log);
}

ScriptRunner::~ScriptRunner() {
  auto& sinks = spdlog::default_logger()->sinks();
  // The logger shares ownership of the sink, so without this it would go on collecting lines after
  // the runner is gone.
  sinks.erase(std::remove(sinks.begin(), sinks.end(), log), sinks.end());
}

// Needs `current` to be a valid index, since the report quotes that step. The index is not
// advanced, and `done` keeps BeginFrame from running anything further.
void ScriptRunner::Fail(const std::string& what) {
  const ScriptStep& step = steps[current];
  std::string screens;
  for (const std::string& screen : host.Automation->VisibleScreens())
    screens += (screens.empty() ? "" : ", ") + screen;
  report = "script line " + std::to_string(step.Line) + " failed: '" + step.Source + "': " + what +
           "; visible screens: " + (screens.empty() ? "none" : screens);
  done = true;
  exitCode = 1;
  if (host.Quit) host.Quit(1);
}

void ScriptRunner::Next() {
  ++current;
  // A negative start time tells Run that the step is new.
  stepStarted = -1;
  phase = 0;
  framesLeft = 0;
  if (current >= steps.size()) {
    done = true;
    if (host.Quit) host.Quit(0);
  }
}

void ScriptRunner::GameEnded() {
  if (done) return;
  if (current >= steps.size()) return;
  Fail("the game ended before the script did");
}

void ScriptRunner::BeginFrame(const lattice::app::FrameClock& clock) {
  // An empty script has no step for Run to read, so Next ends it at once with exit code 0.
  if (!done && steps.empty()) Next();
  // Steps that finish immediately share a frame: several expect lines in a row can be checked in
  // one call.
  while (!done && Run(clock))
    Next();
}

bool ScriptRunner::WantsPicture() const {
  return !done && current < steps.size() && steps[current].Action == Kind::Screenshot && phase == 1;
}

void ScriptRunner::AfterPresent() {
  if (!WantsPicture()) return;
  const ScriptStep& step = steps[current];
  std::string problem;
  // A host without the hook fails the step too, with no reason after the colon.
  if (!host.SaveScreenshot || !host.SaveScreenshot(step.Path, &problem)) {
    Fail("the picture could not be written: " + problem);
    return;
  }
  spdlog::info("script: wrote {}", step.Path);
  phase = 2;
}

bool ScriptRunner::Run(const lattice::app::FrameClock& clock) {
  const ScriptStep& step = steps[current];
  const bool starting = stepStarted < 0;
  if (starting) stepStarted = clock.UnscaledTime();
  // Frame times add up with rounding: 30 frames of 1/60 s are half a second.
  const double elapsed = clock.UnscaledTime() - stepStarted + 1e-9;
  lattice::app::ui::Automation& automation = *host.Automation;
  switch (step.Action) {
    case Kind::Wait:
      // Checked before the time-out, so `wait PATH 0` succeeds if the node is visible already.
      if (automation.IsVisible(step.Path)) return true;
      if (elapsed >= step.Seconds)
        Fail("waited " + Seconds(step.Seconds) + " s for " + step.Path + " to be visible (" +
             (automation.Exists(step.Path) ? "it is there but hidden" : "there is no such node") + ")");
      return false;
    case Kind::WaitLog: {
      // The search starts after the last matched line, so two equal wait-log steps need two lines.
      // The cursor moves only on a match, so a line logged while other steps ran still counts.
      const long line = log->Find(logCursor, step.Text);
      if (line >= 0) {
        logCursor = static_cast<size_t>(line) + 1;
        return true;
      }
      if (elapsed >= step.Seconds)
        Fail("waited " + Seconds(step.Seconds) + " s for a log line containing '" + step.Text + "'");
      return false;
    }
    case Kind::WaitFile: {
      std::error_code problem;
      // With the error code argument a failed lookup does not throw; it counts as no file yet, and
      // the wait continues.
      if (std::filesystem::exists(step.Path, problem)) return true;
      if (elapsed >= step.Seconds) Fail("waited " + Seconds(step.Seconds) + " s for the file " + step.Path);
      return false;
    }
    case Kind::Click:
      // A click spreads over three frames: down, up, then done. The next step therefore starts no
      // earlier than the frame after the release.
      if (phase == 0) {
        if (!automation.ClickDown(step.Path)) {
          Fail(std::string("cannot click ") + step.Path + " (" +
               (automation.Exists(step.Path) ? "it is not visible" : "there is no such node") + ")");
          return false;
        }
        phase = 1;
        return false;
      }
      if (phase == 1) {
        automation.ClickUp();
        phase = 2;
        return false;
      }
      return true;
    case Kind::Type: {
      auto* input = dynamic_cast<lattice::app::ui::TextInput*>(automation.Find(step.Path));
      if (input == nullptr || !automation.IsVisible(step.Path)) {
        Fail("cannot type into " + step.Path + " (" +
             (input == nullptr ? "there is no such text input" : std::string("it is not visible")) + ")");
        return false;
      }
      // Typing starts from an empty field, whatever it held before.
      input->SetText("");
      automation.Type(step.Path, step.Text);
      return true;
    }
    case Kind::Press:
    case Kind::Key:
      // The press returns false even for zero seconds, so the key stays down until at least the
      // next frame.
      if (phase == 0) {
        host.Input->InjectKey(step.Held, true);
        phase = 1;
        return false;
      }
      if (elapsed < step.Seconds) return false;
      host.Input->InjectKey(step.Held, false);
      return true;
    case Kind::Frames:
      // `frames 2` answers false twice and true on the third call; `frames 0` passes at once.
      if (starting) framesLeft = step.Frames;
      if (framesLeft <= 0) return true;
      --framesLeft;
      return false;
    case Kind::Expect: {
      const auto text = automation.ReadText(step.Path);
      if (!text) {
        Fail("expected text '" + step.Text + "' in " + step.Path + ", which has no text (" +
             (automation.Exists(step.Path) ? "not a label, button or input" : "there is no such node") + ")");
        return false;
      }
      if (text->find(step.Text) == std::string::npos) {
        Fail("expected text '" + step.Text + "' in " + step.Path + ", which reads '" + *text + "'");
        return false;
      }
      return true;
    }
    case Kind::Screenshot:
      if (phase == 0) phase = 1;  // this frame is painted and written after it is shown
      return phase == 2;
    case Kind::Quit:
      // Jumps to the last step, so the increment in Next reaches the end and the steps after quit
      // are skipped.
      current = steps.size() - 1;  // Next() ends the run
      return true;
  }
  return true;
}

}  // namespace client
