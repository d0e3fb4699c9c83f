/*
 * Runs the client one frame at a time: advance the clock, poll events, run the steps, resume
 * coroutines, paint, present, then wait until the next frame is due. The steps are callbacks that
 * may be left empty, and an empty one is skipped. Two sources of time are kept apart: the injected
 * time source drives the clock and the pacing, while a steady clock measures what the stages cost.
 */
#include "engine/app/app_loop.h"

#include <chrono>

namespace lattice::app {

namespace {

double RealSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// StageName indexes this by the enum's value, so the order here has to follow LoopStage.
constexpr std::array<std::string_view, StageTimers::COUNT> STAGE_NAMES = {
    "poll events", "relay",  "session",     "screens",  "coroutines",
    "tweens",      "layout", "paint world", "paint ui", "present"};

// The weight of the newest frame in the averages: about a second at 60 frames per second.
constexpr double AVERAGE_WEIGHT = 1.0 / 60;

}  // namespace

std::string_view StageName(LoopStage stage) {
  const auto index = static_cast<size_t>(stage);
  return index < STAGE_NAMES.size() ? STAGE_NAMES[index] : "?";
}

// The scheduler's callback captures this, so it would dangle if the loop were moved to another
// address.
AppLoop::AppLoop(Platform& host, TimeSource& timeSource, LoopSteps loopSteps)
    : platform(host),
      time(timeSource),
      steps(std::move(loopSteps)),
      scheduler([this] { return clock.Time(); }) {}

// The average moves a sixtieth of the way to each new sample: at 0.010 s, a 0.016 s frame lifts it
// to 0.0101 s. A stage that is skipped keeps its old figures.
template <typename F>
void AppLoop::Timed(LoopStage stage, F&& step) {
  const double start = RealSeconds();
  step();
  const double spent = RealSeconds() - start;
  const auto index = static_cast<size_t>(stage);
  timers.Last[index] = spent;
  timers.Average[index] += (spent - timers.Average[index]) * AVERAGE_WEIGHT;
}

bool AppLoop::RunFrame() {
  const double frameStart = time.Now();
  // A negative lastFrameStart means there is no earlier start to measure from, so the clock
  // advances by one nominal frame.
  clock.Advance(lastFrameStart < 0 ? frameSeconds : frameStart - lastFrameStart);
  lastFrameStart = frameStart;
  const double realStart = RealSeconds();

  Timed(LoopStage::PollEvents, [&] {
    // Has to come before polling, or it would wipe the presses and releases that the poll reports.
    input.BeginFrame();
    PlatformEvents events;
    platform.PollEvents(input, events);
    if (events.WentToBackground) {
      inBackground = true;
      input.ReleaseAll();  // nothing stays held while the app is away
    }
    if (events.CameToForeground) inBackground = false;
    if (steps.OnPlatformEvents) steps.OnPlatformEvents(events);
    if (events.QuitRequested) quit = true;
  });
  if (steps.ServiceRelay) Timed(LoopStage::ServiceRelay, steps.ServiceRelay);
  if (steps.AdvanceSession) Timed(LoopStage::AdvanceSession, [&] { steps.AdvanceSession(clock); });
  if (steps.UpdateScreens) Timed(LoopStage::UpdateScreens, [&] { steps.UpdateScreens(clock); });
  Timed(LoopStage::ResumeCoroutines, [&] { scheduler.Pump(); });
  if (steps.AdvanceTweens) Timed(LoopStage::AdvanceTweens, [&] { steps.AdvanceTweens(clock); });
  if (steps.Layout) Timed(LoopStage::Layout, steps.Layout);
  if (!steps.ShouldPaint || steps.ShouldPaint(clock.Frame())) {
    // BeginPaint supplies the painter inside the PaintWorld stage, so that stage runs even without
    // a PaintWorld step; PaintUi depends on it.
    Painter* painter = nullptr;
    Timed(LoopStage::PaintWorld, [&] {
      painter = &platform.BeginPaint(clearColor);
      if (steps.PaintWorld) steps.PaintWorld(*painter);
    });
    if (steps.PaintUi) Timed(LoopStage::PaintUi, [&] { steps.PaintUi(*painter); });
    Timed(LoopStage::Present, [&] { platform.Present(); });
  }
  if (steps.AfterPresent) steps.AfterPresent(clock.Frame());

  timers.FrameLast = RealSeconds() - realStart;
  timers.FrameAverage += (timers.FrameLast - timers.FrameAverage) * AVERAGE_WEIGHT;

  // Pace: aim at evenly spaced frame starts; after a long stall start counting afresh.
  nextFrameDue = nextFrameDue <= 0 ? frameStart + frameSeconds : nextFrameDue + frameSeconds;
  const double now = time.Now();
  // Lateness up to 0.1 s is made up by shorter waits, since due times step from each other and not
  // from the actual start. Beyond that the missed frames are dropped.
  if (nextFrameDue < now - 0.1) nextFrameDue = now;
  if (frameSeconds > 0) time.WaitUntil(nextFrameDue);
  return !quit;
}

int AppLoop::Run() {
  while (RunFrame()) {
  }
  return exitCode;
}

// The current frame still runs to its end; RunFrame then returns false and Run hands back this
// code.
void AppLoop::RequestQuit(int code) {
  quit = true;
  exitCode = code;
}

}  // namespace lattice::app
