/*
 * Turns the loop's stage timings into smoothed figures for an overlay. FromLoopTimers maps one
 * frame's timers to a Frame in nanoseconds, Record hands each stage's value to that stage's
 * Recorder, and Sections and RenderShare read the results through Shown. Smoothing has two steps:
 * an average over recent samples, then an average over those averages. ToggleProfilerHud creates
 * the kept overlay or destroys it.
 */
#include "framework/services/debug/hud_profiler.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Foundry::Proto {

using lattice::app::LoopStage;

namespace {

// The kept overlay, so that the toggle can destroy it.
std::unique_ptr<HudProfiler>& Kept() {
  static std::unique_ptr<HudProfiler> kept;
  return kept;
}

// Rounds to the nearest nanosecond rather than truncating, so 0.016 s gives 16000000 even if the
// product lands just below it.
int64_t Nanoseconds(double seconds) {
  return static_cast<int64_t>(std::llround(seconds * 1e9));
}

}  // namespace

HudProfiler::HudProfiler() {
  instance = this;
}

HudProfiler::~HudProfiler() {
  // A newer profiler may have taken over the pointer, which must then stay.
  if (instance == this) instance = nullptr;
}

void HudProfiler::ToggleProfilerHud() {
  if (Kept()) {
    Kept().reset();
    return;
  }
  Kept().reset(new HudProfiler());
}

HudProfiler::Frame HudProfiler::FromLoopTimers(const lattice::app::StageTimers& timers) {
  const auto last = [&timers](LoopStage stage) { return timers.Last[static_cast<size_t>(stage)]; };
  // Zeroed first, so a stage that is not set below reads as 0.
  Frame frame{};
  const auto set = [&frame](ProfilerStage stage, double seconds) {
    frame[static_cast<size_t>(stage)] = Nanoseconds(seconds);
  };
  set(ProfilerStage::FrameLoop, timers.FrameLast);
  set(ProfilerStage::PresentWait, 0);
  set(ProfilerStage::Present, last(LoopStage::Present));
  set(ProfilerStage::RenderAll, last(LoopStage::PaintWorld) + last(LoopStage::PaintUi));
  set(ProfilerStage::RenderMain, last(LoopStage::PaintWorld));
  set(ProfilerStage::FixedPhysics, last(LoopStage::AdvanceSession));
  set(ProfilerStage::Update, last(LoopStage::PollEvents) + last(LoopStage::ServiceRelay) +
                                 last(LoopStage::UpdateScreens) + last(LoopStage::ResumeCoroutines));
  set(ProfilerStage::Animation, last(LoopStage::AdvanceTweens));
  set(ProfilerStage::LateUpdate, last(LoopStage::Layout));
  return frame;
}

void HudProfiler::Recorder::Add(int64_t sample) {
  samples[nextSample] = sample;
  nextSample = (nextSample + 1) % SAMPLES;
  sampleCount = std::min(sampleCount + 1, SAMPLES);
  if (sampleCount < 2) return;  // no value yet
  int64_t sum = 0;
  int64_t nonZero = 0;
  for (size_t i = 0; i < sampleCount; ++i) {
    sum += samples[i];
    if (samples[i] != 0) ++nonZero;
  }
  // Zero samples do not count in the divisor: 0, 4, 0, 8 gives 12 / 2 = 6, the cost when the stage
  // ran, not 3 per frame.
  const int64_t value = nonZero > 0 ? sum / nonZero : 0;
  values[nextValue] = value;
  nextValue = (nextValue + 1) % VALUES;
  valueCount = std::min(valueCount + 1, VALUES);
}

int64_t HudProfiler::Recorder::Shown() const {
  if (valueCount == 0) return 0;
  int64_t sum = 0;
  for (size_t i = 0; i < valueCount; ++i)
    sum += values[i];
  return sum / static_cast<int64_t>(valueCount);
}

void HudProfiler::Record(const Frame& frame) {
  for (size_t i = 0; i < STAGES; ++i)
    recorders[i].Add(frame[i]);
}

int64_t HudProfiler::Shown(ProfilerStage stage) const {
  return recorders[static_cast<size_t>(stage)].Shown();
}

std::array<HudProfiler::Section, HudProfiler::SECTIONS> HudProfiler::Sections() const {
  const int64_t physics = Shown(ProfilerStage::FixedPhysics);
  const int64_t animation = Shown(ProfilerStage::Animation);
  const int64_t update = Shown(ProfilerStage::Update);
  const int64_t late = Shown(ProfilerStage::LateUpdate);
  const int64_t render = Shown(ProfilerStage::RenderMain);
  // Stage averages skip idle frames, so the parts can exceed the frame: 5 ms of frame less 4 of
  // physics and 2 of update is -1, shown as 0. UI painting and Present have no section and end up
  // here.
  const int64_t other =
      std::max<int64_t>(0, Shown(ProfilerStage::FrameLoop) - Shown(ProfilerStage::PresentWait) - physics -
                               animation - update - late - render);
  return {{
      {"Physics", 1.0f, 0.5f, 0.0f, physics},
      {"Animation", 0.7f, 0.0f, 0.0f, animation},
      {"Update()", 0.1f, 0.5f, 0.9f, update},
      {"LateUpdate()", 0.1f, 0.1f, 1.0f, late},
      {"Render", 0.1f, 0.7f, 0.1f, render},
      {"Other", 0.6f, 0.6f, 0.6f, other},
  }};
}

float HudProfiler::RenderShare() const {
  const int64_t frame = Shown(ProfilerStage::FrameLoop);
  // Also holds until the first value exists, and keeps the division below from dividing by zero.
  if (frame <= 0) return 0;
  const int64_t rendering =
      Shown(ProfilerStage::RenderAll) + Shown(ProfilerStage::Present) - Shown(ProfilerStage::RenderMain);
  return std::clamp(static_cast<float>(rendering) / static_cast<float>(frame), 0.0f, 1.0f);
}

}  // namespace Foundry::Proto
