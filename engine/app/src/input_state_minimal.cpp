// A minimal InputState for the UI's tests and tools until the platform's full one (input_state.cpp, with
// the logical button and axis bindings) is in the tree; the build picks that one when it exists.
#include <algorithm>

#include "engine/app/input_state.h"

namespace lattice::app {

// Call this before a frame's events are injected, since it clears edges, text and wheel movement.
// Held flags and pad axes are left as they are.
void InputState::BeginFrame() {
  for (Edge& edge : keys)
    edge.Down = edge.Up = false;
  for (Edge& edge : pad)
    edge.Down = edge.Up = false;
  // Ended and cancelled pointers live until here, so their last phase is readable for the rest of
  // the frame.
  std::erase_if(pointers, [](const Pointer& p) {
    return p.Phase == PointerPhase::Ended || p.Phase == PointerPhase::Cancelled;
  });
  for (Pointer& pointer : pointers)
    pointer.Phase = PointerPhase::Stationary;
  text.clear();
  wheel = 0;
  anyInput = false;
}

// The key must be a valid index into keys. Repeated downs while it is held set no new Down edge.
void InputState::InjectKey(Key key, bool down) {
  Edge& edge = keys[Index(key)];
  if (down && !edge.Held) edge.Down = true;
  if (!down && edge.Held) edge.Up = true;
  edge.Held = down;
  anyInput = true;
}

// Matches a pointer in whatever phase it is, including one that ended this frame.
Pointer* InputState::FindPointer(int64_t id) {
  for (Pointer& pointer : pointers)
    if (pointer.Id == id) return &pointer;
  return nullptr;
}

void InputState::InjectPointerDown(int64_t id, Vec2 position) {
  // A second down with a known id restarts that entry in place, so an id has at most one entry in
  // the list.
  if (Pointer* existing = FindPointer(id)) {
    existing->Phase = PointerPhase::Began;
    existing->Position = existing->StartPosition = position;
  } else {
    pointers.push_back({id, PointerPhase::Began, position, position});
  }
  anyInput = true;
}

void InputState::InjectPointerMove(int64_t id, Vec2 position) {
  Pointer* pointer = FindPointer(id);
  if (pointer == nullptr) return;
  pointer->Position = position;
  // Only a stationary pointer becomes Moved; one that began this frame keeps Began, so the press
  // stays visible.
  if (pointer->Phase == PointerPhase::Stationary) pointer->Phase = PointerPhase::Moved;
  anyInput = true;
}

void InputState::InjectPointerUp(int64_t id, Vec2 position) {
  Pointer* pointer = FindPointer(id);
  if (pointer == nullptr) return;
  pointer->Position = position;
  pointer->Phase = PointerPhase::Ended;
  anyInput = true;
}

// Pointers that ended earlier in the frame are marked as cancelled too.
void InputState::InjectPointerCancelAll() {
  for (Pointer& pointer : pointers)
    pointer.Phase = PointerPhase::Cancelled;
}

void InputState::InjectText(std::string utf8) {
  text += utf8;
  anyInput = true;
}

void InputState::InjectPadButton(PadButton button, bool down) {
  Edge& edge = pad[static_cast<size_t>(button)];
  if (down && !edge.Held) edge.Down = true;
  if (!down && edge.Held) edge.Up = true;
  edge.Held = down;
}

// Limits are applied on storing, so 1.4 is kept as 1; axes other than 0 and 1 are ignored.
void InputState::InjectPadAxis(int axis, float value) {
  if (axis == 0 || axis == 1) padAxes[static_cast<size_t>(axis)] = std::clamp(value, -1.0f, 1.0f);
}

void InputState::InjectMouseWheel(float dy) {
  wheel += dy;
}

// Resets the edges along with Held, so releases made here set no Up.
void InputState::ReleaseAll() {
  for (Edge& edge : keys)
    edge = {};
  for (Edge& edge : pad)
    edge = {};
  InjectPointerCancelAll();
}

// Jump is the only logical button bound here; the others read as not held.
bool InputState::ButtonHeld(LogicalButton button) const {
  return button == LogicalButton::Jump && (KeyHeld(Key::Space) || PadHeld(PadButton::South));
}

bool InputState::ButtonDown(LogicalButton button) const {
  return button == LogicalButton::Jump && KeyDown(Key::Space);
}

// Whatever is not Horizontal reads as vertical. Only arrow keys count, and opposite ones cancel,
// so the result is -1, 0 or 1.
float InputState::Axis(LogicalAxis axis) const {
  if (axis == LogicalAxis::Horizontal)
    return (KeyHeld(Key::Right) ? 1.0f : 0.0f) - (KeyHeld(Key::Left) ? 1.0f : 0.0f);
  return (KeyHeld(Key::Up) ? 1.0f : 0.0f) - (KeyHeld(Key::Down) ? 1.0f : 0.0f);
}

}  // namespace lattice::app
