/*
 * Runs parsed scripts against a one-button menu and checks what they pressed, typed, waited for
 * and reported. ScriptScene hands the runner a host with the automation, the input and two
 * callbacks, and RunFrames steps both until the Quit callback stores an exit code. The runner is
 * called twice in a frame: before the canvas dispatches the input, so that its presses count in
 * that frame, and after the last layout.
 */
#include "client/app/script_runner.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/app/ui/widgets.h"
#include "tests/engine/app/ui/ui_fixture.h"

namespace client {
namespace {

namespace ui = lattice::app::ui;
using lattice::app::Key;

// A menu with a button and a text field, stepped as the app loop steps: platform events (a new input
// frame), the script, dispatch and updates, paint, then AfterPresent.
struct ScriptScene : ui::testing::UiFixture {
  ui::Automation automation{canvas, input};
  ui::Button* play = nullptr;
  int plays = 0;
  // Held by the scene so that the click handler stays subscribed. The handler captures this, so a
  // scene must stay where it was built.
  lattice::app::Subscription sub;
  std::vector<std::string> pictures;
  std::vector<uint64_t> heldFrames;  // frames in which the watched key was held
  Key watched = Key::Space;
  // Empty while the script runs. The Quit callback sets it, to 0 for success or 1 for a failed
  // step, and that also stops RunFrames.
  std::optional<int> quitCode;
  std::unique_ptr<ScriptRunner> runner;

  explicit ScriptScene(std::string_view script) {
    auto& menu = canvas.Emplace<ui::Node>("MainMenuView");
    menu.Stretch();
    play = &menu.Emplace<ui::Button>("Play", "Play");
    play->Place({0.5f, 0.5f}, {0, 0}, {400, 120});
    sub = play->OnClicked.Subscribe([this] {
      ++plays;
      spdlog::info("menu: play pressed");
    });
    menu.Emplace<ui::TextInput>("inputField").Place({0.5f, 0}, {0, 40}, {600, 100}, {0.5f, 0});
    // The runner's first step comes before the first Layout in RunFrames, so the nodes need their
    // places already.
    canvas.Layout(painter);
    ScriptParse parsed = ParseScript(script);
    EXPECT_TRUE(parsed.Ok()) << parsed.Error;
    ScriptHost host;
    host.Automation = &automation;
    host.Input = &input;
    // No picture is written: the name is kept for the test, and true tells the runner that the
    // step succeeded.
    host.SaveScreenshot = [this](const std::string& file, std::string*) {
      pictures.push_back(file);
      return true;
    };
    host.Quit = [this](int code) { quitCode = code; };
    runner = std::make_unique<ScriptRunner>(std::move(parsed.Steps), std::move(host));
  }

  // Frames until the script ends (or a bound is reached).
  void RunFrames(int most = 600) {
    // The order is part of the test. A new input frame begins before the runner adds its keys, and
    // the held key is read before the clock advances, so it is counted under its own frame. A
    // second call goes on where the first one stopped.
    for (int i = 0; i < most && !quitCode; ++i) {
      input.BeginFrame();
      runner->BeginFrame(clock);
      if (input.KeyHeld(watched)) heldFrames.push_back(clock.Frame());
      canvas.Layout(painter);
      canvas.Dispatch(input);
      clock.Advance(1.0 / 60);
      canvas.Update(clock);
      canvas.Layout(painter);
      runner->AfterPresent();
    }
  }
};

TEST(ScriptRunnerTest, PressHoldsItsInputForItsTimeAndOneFrameByDefault) {
  struct Case {
    const char* Script;
    Key Watched;
    // The time multiplied by 60 frames a second: 0.5 s holds the key for 30 frames and 0.1 s for
    // 6. With no time a press lasts one frame, so two presses in a row make 2.
    size_t Frames;
  } const cases[] = {
      {"press jump", Key::Space, 1},         {"press right 0.5", Key::Right, 30},
      {"press dash 0.1", Key::LeftShift, 6}, {"key kp0", Key::Keypad0, 1},
      {"press push\npress push", Key::E, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Script);
    ScriptScene scene(c.Script);
    scene.watched = c.Watched;
    scene.RunFrames();
    EXPECT_EQ(scene.quitCode, 0);
    EXPECT_EQ(scene.heldFrames.size(), c.Frames);
    EXPECT_FALSE(scene.input.KeyHeld(c.Watched)) << "released at the end";
  }
}

TEST(ScriptRunnerTest, ClicksTypesReadsTheLogAndTakesOnePicturePerStep) {
  // The wait-log step looks for "play pressed", which the button's handler logs, for at most 1
  // second. A frame passes after each type step before the field is used again.
  ScriptScene scene(
      "wait MainMenuView/Play 1\n"
      "click MainMenuView/Play\n"
      "wait-log play pressed 1\n"
      "type MainMenuView/inputField Ann\n"
      "frames 1\n"
      "type MainMenuView/inputField Bob\n"
      "frames 1\n"
      "expect MainMenuView/inputField Bob\n"
      "screenshot one.png\n"
      "screenshot two.png\n");
  scene.RunFrames();
  EXPECT_EQ(scene.quitCode, 0) << scene.runner->Report();
  EXPECT_EQ(scene.plays, 1);
  EXPECT_EQ(scene.automation.ReadText("MainMenuView/inputField"), "Bob") << "type replaces the text";
  EXPECT_EQ(scene.pictures, (std::vector<std::string>{"one.png", "two.png"}));
}

TEST(ScriptRunnerTest, AFailedStepReportsWhatItWaitedForAndTheVisibleScreens) {
  struct Case {
    const char* Script;
    std::string Report;
    uint64_t Frame;  // the frame it failed in; 0: at once
  } const cases[] = {
      {"wait Nope 0.5",
       "script line 1 failed: 'wait Nope 0.5': waited 0.5 s for Nope to be visible (there is no such node); "
       "visible screens: MainMenuView",
       30},
      {"frames 2\nexpect MainMenuView/Play Stop",
       "script line 2 failed: 'expect MainMenuView/Play Stop': expected text 'Stop' in MainMenuView/Play, "
       "which reads 'Play'",
       2},
      {"click MainMenuView/Gone", "cannot click MainMenuView/Gone (there is no such node)", 0},
      {"type MainMenuView/Play x", "cannot type into MainMenuView/Play (there is no such text input)", 0},
      {"wait-log never 0.25", "waited 0.25 s for a log line containing 'never'", 15},
      {"wait-file no-such-dir/ready.png 0.5", "waited 0.5 s for the file no-such-dir/ready.png", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Script);
    ScriptScene scene(c.Script);
    scene.RunFrames();
    EXPECT_EQ(scene.quitCode, 1);
    EXPECT_EQ(scene.runner->ExitCode(), 1);
    EXPECT_NE(scene.runner->Report().find(c.Report), std::string::npos) << scene.runner->Report();
    // RunFrames finishes the frame in which the step fails and advances the clock in it, so the
    // clock ends one higher: a wait of 0.5 s fails in frame 30 and leaves 31.
    EXPECT_EQ(scene.clock.Frame(), c.Frame + 1);
  }
}

TEST(ScriptRunnerTest, WaitFileHoldsTheStepsUntilTheFileAppears) {
  // The process id keeps test runs at the same time from sharing the file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("script-ready-" + std::to_string(::getpid()) + ".png");
  // A file left by an earlier run would end the wait at once.
  std::filesystem::remove(file);
  ScriptScene scene("wait-file " + file.string() + " 5\nclick MainMenuView/Play\n");
  // Twenty frames are a third of a second on the scene's clock, far below the time-out of 5, so
  // the step must still be waiting.
  scene.RunFrames(20);
  EXPECT_FALSE(scene.quitCode);
  EXPECT_EQ(scene.plays, 0);
  // The unnamed stream is closed at the end of the statement, so the file is there before the next
  // frame runs.
  std::ofstream(file) << "ready";
  scene.RunFrames();
  std::filesystem::remove(file);
  EXPECT_EQ(scene.quitCode, 0) << scene.runner->Report();
  EXPECT_EQ(scene.plays, 1);
}

TEST(ScriptRunnerTest, TheGameEndingFirstFailsTheStepThatWasRunning) {
  ScriptScene scene("frames 100\nquit\n");
  scene.RunFrames(10);
  // Ten of the 100 frames have passed, so the first step is still running, and it is the one the
  // report names.
  scene.runner->GameEnded();
  EXPECT_EQ(scene.runner->ExitCode(), 1);
  EXPECT_NE(
      scene.runner->Report().find("script line 1 failed: 'frames 100': the game ended before the script did"),
      std::string::npos);
}

}  // namespace
}  // namespace client
