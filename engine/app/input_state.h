// InputState: everything the player did, as of this frame. The platform backend (engine/app/sdl) feeds it
// from SDL events at the start of a frame; tests and the automation hook feed it the same way (Inject*).
// Keys are our own enum (no SDL type), logical buttons and axes are bound to keys and pad controls here.
//
// Pointers unify touches and the mouse: every touch finger is a pointer with its own id; in development
// builds the left mouse button is pointer MOUSE_POINTER_ID (mouse-as-touch), so touch controls can be
// used on a desktop.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/geometry.h"

namespace lattice::app {

enum class Key : uint16_t {
  Unknown = 0,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  Keypad0,
  Left,
  Right,
  Up,
  Down,
  Space,
  Return,
  Escape,
  Tab,
  Backspace,
  Delete,
  Home,
  End,
  LeftShift,
  RightShift,
  LeftCtrl,
  RightCtrl,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Count
};

enum class PadButton : uint8_t {
  South,
  East,
  West,
  North,
  Back,
  Start,
  LeftShoulder,
  RightShoulder,
  DPadUp,
  DPadDown,
  DPadLeft,
  DPadRight,
  Count
};

enum class MouseButton : uint8_t { Left, Right, Middle, Count };

enum class PointerPhase : uint8_t { Began, Moved, Stationary, Ended, Cancelled };

struct Pointer {
  int64_t Id = 0;
  PointerPhase Phase = PointerPhase::Began;
  Vec2 Position;       // pixels, window coordinates
  Vec2 StartPosition;  // where it went down
};

// The logical inputs of the game, bound to keys and pad controls.
enum class LogicalButton : uint8_t { Jump, Dash, Push, Count };
enum class LogicalAxis : uint8_t { Horizontal, Vertical, Count };

class InputState {
 public:
  static constexpr int64_t MOUSE_POINTER_ID = -1;

  // Called by the loop at the start of every frame, before new events: this frame's edges and ended
  // pointers go, held keys and live pointers stay (their phase becomes Stationary until they move).
  void BeginFrame();

  // Events, as the backend (or a test) reports them.
  void InjectKey(Key key, bool down);
  void InjectPointerDown(int64_t id, Vec2 position);
  void InjectPointerMove(int64_t id, Vec2 position);
  void InjectPointerUp(int64_t id, Vec2 position);
  void InjectPointerCancelAll();  // the app lost focus: every pointer ends
  void InjectText(std::string utf8);
  void InjectPadButton(PadButton button, bool down);
  void InjectPadAxis(int axis, float value);  // 0 left x, 1 left y (down positive), -1..1
  void InjectMouseWheel(float dy);
  void InjectMouseButton(MouseButton button, bool down);  // the buttons themselves, beside the pointer
  void ReleaseAll();  // focus lost: every key, button and pointer is let go (no stuck input on resume)

  bool KeyHeld(Key key) const { return keys[Index(key)].Held; }
  bool KeyDown(Key key) const { return keys[Index(key)].Down; }  // went down this frame
  bool KeyUp(Key key) const { return keys[Index(key)].Up; }      // went up this frame
  bool PadHeld(PadButton button) const { return pad[static_cast<size_t>(button)].Held; }
  bool MouseHeld(MouseButton button) const { return mouse[static_cast<size_t>(button)].Held; }

  bool ButtonHeld(LogicalButton button) const;
  bool ButtonDown(LogicalButton button) const;
  float Axis(LogicalAxis axis) const;  // keyboard or pad, -1..1; +Horizontal right, +Vertical up

  const std::vector<Pointer>& Pointers() const { return pointers; }
  const std::string& Text() const { return text; }  // text typed this frame (UTF-8)
  float WheelDelta() const { return wheel; }
  bool AnyInputThisFrame() const { return anyInput; }

 private:
  struct Edge {
    bool Held = false, Down = false, Up = false;
  };
  static size_t Index(Key key) { return static_cast<size_t>(key); }
  Pointer* FindPointer(int64_t id);

  std::array<Edge, static_cast<size_t>(Key::Count)> keys{};
  std::array<Edge, static_cast<size_t>(PadButton::Count)> pad{};
  std::array<Edge, static_cast<size_t>(MouseButton::Count)> mouse{};
  std::array<float, 2> padAxes{};
  std::vector<Pointer> pointers;
  std::string text;
  float wheel = 0;
  bool anyInput = false;
};

}  // namespace lattice::app
