// The on-screen controls of the match interface: a floating joystick in the lower left thumb zone and a
// jump button in the lower right. Node names (a contract for scripts and tests):
//   MobileInput                      the controls' root (stretched over the safe area)
//   MobileInput/joystick             the joystick's touch zone (the left part of the screen)
//   MobileInput/joystick/Background  the joystick's base; MobileInput/joystick/Background/Handle its knob
//   MobileInput/jumpButton           the jump button
//
// MobileInput::Instance() is the most recently created live MobileInput; it is cleared when that object
// is destroyed, so polling never reads a dead control (the jump button of a destroyed MobileInput counts
// as released).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/app/input_state.h"
#include "engine/app/ui/image.h"
#include "engine/app/ui/node.h"

namespace client {

// A button that reports buttonPressed from the moment a pointer goes down on it until that pointer goes up.
class PressedButton : public lattice::app::ui::Image {
 public:
  explicit PressedButton(std::string name);
  bool buttonPressed = false;

  bool WantsPointer() const override { return true; }
  void OnPointerDown(const lattice::app::ui::PointerEvent& event) override;
  void OnPointerUp(const lattice::app::ui::PointerEvent& event, bool inside) override;
  void Paint(lattice::app::Painter& painter) override;

 protected:
  void OnDisable() override { buttonPressed = false; }
};

// The floating joystick: its background rests where it was placed; a press on the zone moves the
// background under the finger and the handle follows the drag from there; the release puts the background
// back and both outputs to 0. Outputs are the handle's displacement from the background's centre in units
// of the background's radius: 0 within the dead zone, scaled to length 1 beyond 1. Horizontal is positive
// to the right, Vertical positive upwards.
class FloatingJoystick : public lattice::app::ui::Node {
 public:
  FloatingJoystick(std::string name, const lattice::app::InputState& input);

  float Horizontal() const { return horizontal; }
  float Vertical() const { return vertical; }
  bool Held() const { return pointerId.has_value(); }
  float DeadZone = 0.15f;  // share of the radius

  // The output of a displacement (screen pixels) for a background radius (screen pixels).
  static lattice::app::Vec2 Output(lattice::app::Vec2 displacement, float radius, float deadZone);

  bool WantsPointer() const override { return true; }
  void OnPointerDown(const lattice::app::ui::PointerEvent& event) override;
  void OnPointerUp(const lattice::app::ui::PointerEvent& event, bool inside) override;

 protected:
  void OnFrame(const lattice::app::FrameClock& clock) override;
  void OnDisable() override { Release(); }

 private:
  void Follow(lattice::app::Vec2 position);
  void Release();

  const lattice::app::InputState& input;
  lattice::app::ui::Image* background = nullptr;
  lattice::app::ui::Image* handle = nullptr;
  lattice::app::Vec2 restingPosition;  // the background's anchored position at rest
  std::optional<int64_t> pointerId;
  lattice::app::Vec2 center;  // screen pixels: the background's centre while held
  float horizontal = 0;
  float vertical = 0;
};

class MobileInput : public lattice::app::ui::Node {
 public:
  explicit MobileInput(const lattice::app::InputState& input);
  ~MobileInput() override;

  static MobileInput* Instance() { return instance; }

  bool GetJump() const { return jumpButton->buttonPressed; }
  float GetHorizontal() const { return joystick->Horizontal(); }
  float GetVertical() const { return joystick->Vertical(); }

  FloatingJoystick* joystick = nullptr;
  PressedButton* jumpButton = nullptr;

 private:
  static inline MobileInput* instance = nullptr;
};

}  // namespace client
