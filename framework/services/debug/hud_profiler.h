// HudProfiler: the frame-time overlay of development builds. It records the app loop's stage timers each
// frame: every stage keeps its last SAMPLES samples, and its value for the frame is their sum divided by
// the number of non-zero ones (none with fewer than 2 samples); the value shown is the mean of the last
// VALUES values, in integer nanoseconds. debug_menu_view.h draws it (the frame time across the top, a
// bar split into sections by share of the frame, and their legend).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/app/app_loop.h"

namespace Foundry::Proto {

// The stages the overlay reads, as the app loop's timers supply them.
enum class ProfilerStage : uint8_t {
  FrameLoop,     // the whole frame without the pacing wait
  PresentWait,   // waiting for the previous frame to be shown (none: the loop paces after presenting)
  Present,       // handing the frame to the window
  RenderAll,     // painting the world and the interface
  RenderMain,    // painting the world
  FixedPhysics,  // the simulation ticks of the frame
  Update,        // platform events, the relay, screens, coroutines
  Animation,     // tweens
  LateUpdate,    // layout
  Count
};

class HudProfiler {
 public:
  static constexpr size_t SAMPLES = 10;
  static constexpr size_t VALUES = 30;
  static constexpr size_t STAGES = static_cast<size_t>(ProfilerStage::Count);

  ~HudProfiler();
  // Destroys the overlay when one exists, otherwise makes one (kept across scene changes).
  static void ToggleProfilerHud();
  static HudProfiler* Instance() { return instance; }

  // One frame's stage times, nanoseconds.
  using Frame = std::array<int64_t, STAGES>;
  static Frame FromLoopTimers(const lattice::app::StageTimers& timers);
  void Record(const Frame& frame);
  // The shown value of a stage, nanoseconds (0 before any value).
  int64_t Shown(ProfilerStage stage) const;

  // The sections of the bar, in order, with their shown times ("Other": the frame loop less the rest).
  struct Section {
    std::string_view Name;
    float Red, Green, Blue;
    int64_t Nanoseconds;
  };
  static constexpr size_t SECTIONS = 6;
  std::array<Section, SECTIONS> Sections() const;
  // The share of the frame the green bar shows: rendering past the world and presenting.
  float RenderShare() const;

 private:
  HudProfiler();
  struct Recorder {
    std::array<int64_t, SAMPLES> samples{};
    size_t sampleCount = 0;
    size_t nextSample = 0;
    std::array<int64_t, VALUES> values{};
    size_t valueCount = 0;
    size_t nextValue = 0;
    void Add(int64_t sample);
    int64_t Shown() const;
  };
  static inline HudProfiler* instance = nullptr;
  std::array<Recorder, STAGES> recorders;
};

}  // namespace Foundry::Proto
