// AppLoop: the client's one loop. Every frame runs the same steps in the same order:
//
//   poll platform events -> input state
//   service the relay client                 (its callbacks run here)
//   advance the session                      (SimEvents reach their subscribers here)
//   update screens
//   resume coroutines                        (the Scheduler, on scaled time)
//   advance tweens
//   lay out
//   paint the world, then the UI
//   present, then pace to the frame rate     (the only sleep of the client)
//
// The app fills the steps it needs; empty ones are skipped. Frame durations come from a TimeSource: with
// the fake one every frame is exactly 1/60 s and nothing sleeps, so tests and scripted runs step frame by
// frame. Each step's cost is measured on the real clock (the profiler overlay reads StageTimers).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/app/frame_clock.h"
#include "engine/app/input_state.h"
#include "engine/app/platform.h"
#include "engine/app/scheduler.h"

namespace lattice::app {

enum class LoopStage : uint8_t {
  PollEvents,
  ServiceRelay,
  AdvanceSession,
  UpdateScreens,
  ResumeCoroutines,
  AdvanceTweens,
  Layout,
  PaintWorld,
  PaintUi,
  Present,
  Count
};
std::string_view StageName(LoopStage stage);

struct StageTimers {
  static constexpr size_t COUNT = static_cast<size_t>(LoopStage::Count);
  std::array<double, COUNT> Last{};     // seconds, the last frame
  std::array<double, COUNT> Average{};  // seconds, an exponential average over about a second
  double FrameLast = 0;                 // the whole frame without the pacing wait
  double FrameAverage = 0;
};

struct LoopSteps {
  std::function<void(const PlatformEvents&)> OnPlatformEvents;  // quit, resize, background, foreground
  std::function<void()> ServiceRelay;
  std::function<void(const FrameClock&)> AdvanceSession;
  std::function<void(const FrameClock&)> UpdateScreens;
  std::function<void(const FrameClock&)> AdvanceTweens;
  std::function<void()> Layout;
  std::function<void(Painter&)> PaintWorld;
  std::function<void(Painter&)> PaintUi;
  std::function<void(uint64_t frame)> AfterPresent;  // screenshots, scripted steps
  // Whether this frame is drawn at all (headless runs draw only the frames they take pictures of);
  // unset: every frame.
  std::function<bool(uint64_t frame)> ShouldPaint;
};

class AppLoop {
 public:
  AppLoop(Platform& platform, TimeSource& time, LoopSteps steps);
  AppLoop(const AppLoop&) = delete;
  AppLoop& operator=(const AppLoop&) = delete;

  // One frame in the fixed order; false once the app is to end.
  bool RunFrame();
  // Frames until the app ends; the exit code given to RequestQuit (0 when the window was closed).
  int Run();
  void RequestQuit(int exitCode);
  bool QuitRequested() const { return quit; }

  void SetFramesPerSecond(int fps) { frameSeconds = fps > 0 ? 1.0 / fps : 0; }
  void SetClearColor(Color color) { clearColor = color; }

  LoopSteps& Steps() { return steps; }
  FrameClock& Clock() { return clock; }
  InputState& Input() { return input; }
  Scheduler& Coroutines() { return scheduler; }
  Platform& Host() { return platform; }
  const StageTimers& Timers() const { return timers; }
  bool InBackground() const { return inBackground; }

 private:
  template <typename F>
  void Timed(LoopStage stage, F&& step);

  Platform& platform;
  TimeSource& time;
  LoopSteps steps;
  FrameClock clock;
  InputState input;
  Scheduler scheduler;
  StageTimers timers;
  Color clearColor = Color::Hex(0x7FD3FF);
  double frameSeconds = 1.0 / 60;
  double lastFrameStart = -1;
  double nextFrameDue = 0;
  bool quit = false;
  int exitCode = 0;
  bool inBackground = false;
};

}  // namespace lattice::app
