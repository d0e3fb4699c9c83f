/*
 * Collects raw input for one frame and answers questions about it. BeginFrame clears what lasts a
 * single frame, the Inject methods then record events, and the queries map keys and pad controls
 * to logical buttons and axes. Held states and stick positions carry over between frames, while
 * Down and Up mark only the changes since the last BeginFrame.
 */
#include "engine/app/input_state.h"

#include <algorithm>
#include <cmath>

namespace lattice::app {

namespace {

// A pad stick closer to its centre than this reads as centred (sticks rarely rest at exactly zero).
constexpr float PAD_DEAD_ZONE = 0.2f;

// Values past the dead zone are not rescaled: 0.1 gives 0, 0.25 stays 0.25 and 1.3 becomes 1.
float PadAxisValue(float raw) {
  return std::fabs(raw) < PAD_DEAD_ZONE ? 0.0f : std::clamp(raw, -1.0f, 1.0f);
}

}  // namespace

void InputState::BeginFrame() {
  for (Edge& edge : keys)
    edge.Down = edge.Up = false;
  for (Edge& edge : pad)
    edge.Down = edge.Up = false;
  for (Edge& edge : mouse)
    edge.Down = edge.Up = false;
  // Finished pointers are removed here and not when they end, so that readers get to see the final
  // phase during the frame it happened in.
  std::erase_if(pointers, [](const Pointer& p) {
    return p.Phase == PointerPhase::Ended || p.Phase == PointerPhase::Cancelled;
  });
  for (Pointer& pointer : pointers)
    pointer.Phase = PointerPhase::Stationary;
  text.clear();
  wheel = 0;
  anyInput = false;
}

void InputState::InjectKey(Key key, bool down) {
  // Neither value may be used as an index into keys.
  if (key == Key::Unknown || key >= Key::Count) return;
  Edge& edge = keys[Index(key)];
  // Comparing with Held filters out key repeat, which would otherwise look like new presses. A
  // press and release within one frame leaves both Down and Up set, so a quick tap is not lost.
  if (down && !edge.Held) edge.Down = true;
  if (!down && edge.Held) edge.Up = true;
  edge.Held = down;
  anyInput = true;
}

// Finished contacts stay in the list until the next BeginFrame and their id may already be in use
// again, so they are passed over. The result points into the vector and is invalid after the next
// push_back.
Pointer* InputState::FindPointer(int64_t id) {
  for (Pointer& pointer : pointers) {
    if (pointer.Id == id && pointer.Phase != PointerPhase::Ended && pointer.Phase != PointerPhase::Cancelled)
      return &pointer;
  }
  return nullptr;
}

void InputState::InjectPointerDown(int64_t id, Vec2 position) {
  anyInput = true;
  if (Pointer* live = FindPointer(id)) {  // a down without an up: the old contact ends first
    live->Phase = PointerPhase::Ended;
  }
  pointers.push_back({id, PointerPhase::Began, position, position});
}

void InputState::InjectPointerMove(int64_t id, Vec2 position) {
  Pointer* pointer = FindPointer(id);
  if (pointer == nullptr) return;  // the mouse moving with no button down is not a pointer
  anyInput = true;
  if (pointer->Position == position) return;
  pointer->Position = position;
  // A contact that began this frame keeps Began even if it also moved, or readers would miss its
  // start.
  if (pointer->Phase != PointerPhase::Began) pointer->Phase = PointerPhase::Moved;
}

void InputState::InjectPointerUp(int64_t id, Vec2 position) {
  Pointer* pointer = FindPointer(id);
  if (pointer == nullptr) return;
  anyInput = true;
  pointer->Position = position;
  pointer->Phase = PointerPhase::Ended;
}

void InputState::InjectPointerCancelAll() {
  for (Pointer& pointer : pointers) {
    // A contact that already ended normally keeps that outcome and is not turned into a cancel.
    if (pointer.Phase != PointerPhase::Ended) pointer.Phase = PointerPhase::Cancelled;
  }
}

void InputState::InjectText(std::string utf8) {
  text += utf8;
  anyInput = true;
}

void InputState::InjectPadButton(PadButton button, bool down) {
  if (button >= PadButton::Count) return;
  Edge& edge = pad[static_cast<size_t>(button)];
  if (down && !edge.Held) edge.Down = true;
  if (!down && edge.Held) edge.Up = true;
  edge.Held = down;
  anyInput = true;
}

void InputState::InjectMouseButton(MouseButton button, bool down) {
  if (button >= MouseButton::Count) return;
  Edge& edge = mouse[static_cast<size_t>(button)];
  if (down && !edge.Held) edge.Down = true;
  if (!down && edge.Held) edge.Up = true;
  edge.Held = down;
  anyInput = true;
}

// The raw value is stored; Axis applies the dead zone and the limits when it is read.
void InputState::InjectPadAxis(int axis, float value) {
  if (axis < 0 || axis >= static_cast<int>(padAxes.size())) return;
  padAxes[static_cast<size_t>(axis)] = value;
  anyInput = true;
}

void InputState::InjectMouseWheel(float dy) {
  wheel += dy;
  anyInput = true;
}

// Held inputs get an Up edge, so code waiting for a release still sees one. The edges last until
// the next BeginFrame, which is why this must be called after it within a frame.
void InputState::ReleaseAll() {
  for (Edge& edge : keys) {
    if (edge.Held) edge.Up = true;
    edge.Held = false;
  }
  for (Edge& edge : pad) {
    if (edge.Held) edge.Up = true;
    edge.Held = false;
  }
  for (Edge& edge : mouse) {
    if (edge.Held) edge.Up = true;
    edge.Held = false;
  }
  padAxes = {};
  InjectPointerCancelAll();
}

// The bindings of the logical inputs: keyboard for development and desktops, the pad's face buttons.
bool InputState::ButtonHeld(LogicalButton button) const {
  switch (button) {
    case LogicalButton::Jump:
      return KeyHeld(Key::Space) || PadHeld(PadButton::South);
    case LogicalButton::Dash:
      return KeyHeld(Key::LeftShift) || KeyHeld(Key::RightShift) || PadHeld(PadButton::West) ||
             PadHeld(PadButton::RightShoulder);
    case LogicalButton::Push:
      return KeyHeld(Key::E) || PadHeld(PadButton::East);
    case LogicalButton::Count:
      break;
  }
  return false;
}

// Each binding is tested for its own edge: pressing the pad's South button while Space is already
// held reports Jump as down again.
bool InputState::ButtonDown(LogicalButton button) const {
  const auto padDown = [this](PadButton b) { return pad[static_cast<size_t>(b)].Down; };
  switch (button) {
    case LogicalButton::Jump:
      return KeyDown(Key::Space) || padDown(PadButton::South);
    case LogicalButton::Dash:
      return KeyDown(Key::LeftShift) || KeyDown(Key::RightShift) || padDown(PadButton::West) ||
             padDown(PadButton::RightShoulder);
    case LogicalButton::Push:
      return KeyDown(Key::E) || padDown(PadButton::East);
    case LogicalButton::Count:
      break;
  }
  return false;
}

// Opposite keys cancel to 0. The D-pad overrides the stick, and the stronger of keyboard and pad
// wins, with ties going to the keyboard: keys at 1 and stick at -0.6 give 1, keys at 0 and stick
// at -0.6 give -0.6.
float InputState::Axis(LogicalAxis axis) const {
  float keyboard = 0;
  float stick = 0;
  if (axis == LogicalAxis::Horizontal) {
    keyboard = static_cast<float>((KeyHeld(Key::Right) || KeyHeld(Key::D) ? 1 : 0) -
                                  (KeyHeld(Key::Left) || KeyHeld(Key::A) ? 1 : 0));
    stick = PadAxisValue(padAxes[0]);
    if (PadHeld(PadButton::DPadRight)) stick = 1;
    if (PadHeld(PadButton::DPadLeft)) stick = -1;
  } else if (axis == LogicalAxis::Vertical) {
    keyboard = static_cast<float>((KeyHeld(Key::Up) || KeyHeld(Key::W) ? 1 : 0) -
                                  (KeyHeld(Key::Down) || KeyHeld(Key::S) ? 1 : 0));
    stick = -PadAxisValue(padAxes[1]);  // pads report down as positive
    if (PadHeld(PadButton::DPadUp)) stick = 1;
    if (PadHeld(PadButton::DPadDown)) stick = -1;
  }
  return std::fabs(keyboard) >= std::fabs(stick) ? keyboard : stick;
}

}  // namespace lattice::app
