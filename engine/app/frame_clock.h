// FrameClock: the app's notion of time, advanced once per frame by the app loop. Unscaled time is real
// frame time; scaled time runs at TimeScale (0 pauses game-time waits and tweens, unscaled ones go on).
// The loop takes frame durations from a TimeSource: the real monotonic clock, or a fake one that steps a
// fixed amount per frame so tests and scripted runs go frame by frame without waiting.
#pragma once

#include <cstdint>

namespace lattice::app {

class FrameClock {
 public:
  // One frame of `unscaledSeconds` (clamped to [0, MAX_FRAME_SECONDS] so a stall does not jump the game).
  void Advance(double unscaledSeconds) {
    if (unscaledSeconds < 0) unscaledSeconds = 0;
    if (unscaledSeconds > MAX_FRAME_SECONDS) unscaledSeconds = MAX_FRAME_SECONDS;
    unscaledDelta = unscaledSeconds;
    delta = unscaledSeconds * timeScale;
    unscaledTime += unscaledDelta;
    time += delta;
    ++frame;
  }

  double Time() const { return time; }  // scaled seconds since the start
  double DeltaTime() const { return delta; }
  double UnscaledTime() const { return unscaledTime; }
  double UnscaledDeltaTime() const { return unscaledDelta; }
  uint64_t Frame() const { return frame; }

  double TimeScale() const { return timeScale; }
  void SetTimeScale(double scale) { timeScale = scale < 0 ? 0 : scale; }

  static constexpr double MAX_FRAME_SECONDS = 0.25;

 private:
  double time = 0;
  double delta = 0;
  double unscaledTime = 0;
  double unscaledDelta = 0;
  double timeScale = 1;
  uint64_t frame = 0;
};

// Where real time comes from. The app loop asks it for the time at the start of every frame and lets it
// wait until the next frame is due.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual double Now() = 0;                    // seconds, monotonic
  virtual void WaitUntil(double seconds) = 0;  // returns at once when that time has passed
};

// The process's monotonic clock; WaitUntil sleeps.
class SystemTimeSource final : public TimeSource {
 public:
  double Now() override;
  void WaitUntil(double seconds) override;
};

// A clock that moves only when waited on: every WaitUntil jumps to the time asked for. A loop paced at
// 60 fps on it advances exactly 1/60 s per frame and never sleeps.
class FakeTimeSource final : public TimeSource {
 public:
  double Now() override { return now; }
  void WaitUntil(double seconds) override {
    if (seconds > now) now = seconds;
  }
  void Set(double seconds) { now = seconds; }

 private:
  double now = 0;
};

}  // namespace lattice::app
