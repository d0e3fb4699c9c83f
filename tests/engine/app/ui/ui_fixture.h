// A canvas with an input state and a recording painter, stepped frame by frame as the app loop does:
// input is injected, then Step() lays out, dispatches and starts the next frame's input.
#pragma once

#include "engine/app/frame_clock.h"
#include "engine/app/input_state.h"
#include "engine/app/ui/canvas.h"
#include "tests/engine/app/ui/recording_painter.h"

namespace lattice::app::ui::testing {

struct UiFixture {
  Canvas canvas;
  InputState input;
  RecordingPainter painter;
  FrameClock clock;

  UiFixture() {
    canvas.SetScreenSize({1920, 1080});
    canvas.Layout(painter);
  }

  void Step() {
    canvas.Layout(painter);
    canvas.Dispatch(input);
    clock.Advance(1.0 / 60);
    canvas.Update(clock);
    canvas.Layout(painter);
    input.BeginFrame();
  }

  void Press(Vec2 at, int64_t id = 1) {
    input.InjectPointerDown(id, at);
    Step();
  }
  void Move(Vec2 to, int64_t id = 1) {
    input.InjectPointerMove(id, to);
    Step();
  }
  void Release(Vec2 at, int64_t id = 1) {
    input.InjectPointerUp(id, at);
    Step();
  }
  void Tap(Vec2 at, int64_t id = 1) {
    Press(at, id);
    Release(at, id);
  }
};

}  // namespace lattice::app::ui::testing
