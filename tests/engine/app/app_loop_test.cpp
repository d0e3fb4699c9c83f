/*
 * Drives AppLoop frame by frame with a platform that has no window and a clock that does not
 * sleep. The platform and the recording steps write into one shared log, so the order of a frame
 * can be compared as a list of names. Other tests look at scaled and unscaled time, coroutine
 * delays, going to the background and the exit code of Run.
 */
#include "engine/app/app_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/task_scope.h"

namespace lattice::app {
namespace {

// A platform with no window: records what the loop asks of it and hands out scripted events.
class FakePlatform final : public Platform {
 public:
  void PollEvents(InputState& input, PlatformEvents& events) override {
    log.push_back("poll");
    // Scripted events are delivered once: they are cleared here, so the next poll brings none.
    if (nextEvents.has_value()) {
      events = *nextEvents;
      nextEvents.reset();
    }
    // The key is pressed inside the poll, as a real platform would do it, and is never released,
    // so it stays held until something lets go of it.
    if (injectJump) input.InjectKey(Key::Space, true);
    injectJump = false;
  }
  Vec2 ScreenSize() const override { return {1280, 720}; }
  Rect SafeArea() const override { return {0, 0, 1280, 720}; }
  Painter& BeginPaint(Color) override;
  void Present() override { log.push_back("present"); }
  bool SaveScreenshot(const std::string&, std::string*) override { return true; }
  void SetTextInput(bool) override {}

  std::vector<std::string> log;
  std::optional<PlatformEvents> nextEvents;
  bool injectJump = false;
};

NullPainter silentPainter;

// Defined outside the class because it returns silentPainter, which is declared after the class.
Painter& FakePlatform::BeginPaint(Color) {
  log.push_back("begin paint");
  return silentPainter;
}

struct LoopFixture : ::testing::Test {
  FakePlatform platform;
  FakeTimeSource time;
  // A reference into platform, so platform has to be declared before it.
  std::vector<std::string>& log = platform.log;

  // Leaves ShouldPaint and OnPlatformEvents unset, so the loop has to run without them.
  LoopSteps RecordingSteps() {
    LoopSteps steps;
    steps.ServiceRelay = [this] { log.push_back("relay"); };
    steps.AdvanceSession = [this](const FrameClock&) { log.push_back("session"); };
    steps.UpdateScreens = [this](const FrameClock&) { log.push_back("screens"); };
    steps.AdvanceTweens = [this](const FrameClock&) { log.push_back("tweens"); };
    steps.Layout = [this] { log.push_back("layout"); };
    steps.PaintWorld = [this](Painter&) { log.push_back("world"); };
    steps.PaintUi = [this](Painter&) { log.push_back("ui"); };
    return steps;
  }
};

TEST_F(LoopFixture, EveryFrameRunsTheStepsInTheirFixedOrder) {
  AppLoop loop(platform, time, RecordingSteps());
  // Declared after the loop, so it is destroyed first, while the loop its coroutine waits on still
  // exists.
  TaskScope scope;
  // The loop and the log are passed as parameters and not captured. The lambda object dies at the
  // end of this statement, but parameters live in the coroutine's frame.
  scope.Spawn([](AppLoop& l, std::vector<std::string>& out) -> Task<void> {
    for (;;) {
      co_await l.Coroutines().NextFrame();
      out.push_back("coroutine");
    }
  }(loop, log));
  log.clear();
  ASSERT_TRUE(loop.RunFrame());
  const std::vector<std::string> expected = {"poll",      "relay",  "session", "screens",
                                             "coroutine", "tweens", "layout",  "begin paint",
                                             "world",     "ui",     "present"};
  EXPECT_EQ(log, expected);
}

TEST_F(LoopFixture, AFrameThatIsNotPaintedSkipsOnlyThePaintingSteps) {
  LoopSteps steps = RecordingSteps();
  // Frames are numbered from 1, so the first is odd and skipped and the second is painted.
  steps.ShouldPaint = [](uint64_t frame) { return frame % 2 == 0; };
  AppLoop loop(platform, time, steps);
  ASSERT_TRUE(loop.RunFrame());  // frame 1: not painted
  const std::vector<std::string> expected = {"poll", "relay", "session", "screens", "tweens", "layout"};
  EXPECT_EQ(log, expected);
  log.clear();
  ASSERT_TRUE(loop.RunFrame());
  EXPECT_EQ(log.back(), "present");
}

TEST_F(LoopFixture, OnTheFakeClockEveryFrameIsOneSixtiethAndScaledTimeFollowsTheScale) {
  AppLoop loop(platform, time, {});
  for (int i = 0; i < 60; ++i)
    loop.RunFrame();
  EXPECT_NEAR(loop.Clock().UnscaledTime(), 1.0, 1e-9);
  EXPECT_NEAR(loop.Clock().Time(), 1.0, 1e-9);
  EXPECT_NEAR(time.Now(), 1.0, 1e-9);  // the pacing wait moved the fake clock, nothing slept

  // At scale 0 the 30 frames add 30 / 60 = 0.5 seconds to unscaled time and nothing to scaled
  // time.
  loop.Clock().SetTimeScale(0);
  for (int i = 0; i < 30; ++i)
    loop.RunFrame();
  EXPECT_NEAR(loop.Clock().UnscaledTime(), 1.5, 1e-9);
  EXPECT_NEAR(loop.Clock().Time(), 1.0, 1e-9);
}

TEST_F(LoopFixture, ADelayWaitsOnScaledTime) {
  AppLoop loop(platform, time, {});
  bool done = false;
  TaskScope scope;
  scope.Spawn([](AppLoop& l, bool& flag) -> Task<void> {
    co_await l.Coroutines().Delay(0.5);
    flag = true;
  }(loop, done));
  loop.Clock().SetTimeScale(0);
  // One unscaled second, twice the delay, must not wake the coroutine while scaled time stands
  // still.
  for (int i = 0; i < 60; ++i)
    loop.RunFrame();
  EXPECT_FALSE(done);
  loop.Clock().SetTimeScale(1);
  // 0.5 seconds are 30 frames; the 31st leaves room for rounding.
  for (int i = 0; i < 31; ++i)
    loop.RunFrame();
  EXPECT_TRUE(done);
}

TEST_F(LoopFixture, GoingToTheBackgroundLetsGoOfEverythingHeld) {
  AppLoop loop(platform, time, {});
  platform.injectJump = true;
  loop.RunFrame();
  // Makes sure the key is held beforehand, as the last check would otherwise pass for nothing.
  ASSERT_TRUE(loop.Input().ButtonHeld(LogicalButton::Jump));
  PlatformEvents away;
  away.WentToBackground = true;
  platform.nextEvents = away;
  bool told = false;
  // Steps can be changed after the loop is built. The flag only ever turns on, so a later call
  // without the event cannot clear it.
  loop.Steps().OnPlatformEvents = [&](const PlatformEvents& events) {
    told = told || events.WentToBackground;
  };
  loop.RunFrame();
  EXPECT_TRUE(told);
  EXPECT_TRUE(loop.InBackground());
  EXPECT_FALSE(loop.Input().ButtonHeld(LogicalButton::Jump));
}

TEST_F(LoopFixture, QuitEndsTheLoopWithItsCode) {
  LoopSteps steps;
  // The step has to name the loop before the loop exists, so it goes through a pointer that is set
  // before Run.
  AppLoop* self = nullptr;
  int frames = 0;
  steps.UpdateScreens = [&](const FrameClock&) {
    if (++frames == 3) self->RequestQuit(7);
  };
  AppLoop loop(platform, time, steps);
  self = &loop;
  EXPECT_EQ(loop.Run(), 7);
  // The quit request came in the third frame, and no fourth one started.
  EXPECT_EQ(frames, 3);

  PlatformEvents closed;
  closed.QuitRequested = true;
  // Set after the first Run has ended, because both loops poll the same platform and the first
  // would have taken the event. Closing the window gives code 0.
  platform.nextEvents = closed;
  AppLoop closing(platform, time, {});
  EXPECT_EQ(closing.Run(), 0);
}

}  // namespace
}  // namespace lattice::app
