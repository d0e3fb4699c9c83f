/*
 * Provides the touch controls of a match: a joystick whose base jumps to the finger, and a round
 * button that is pressed while held. The joystick claims a finger on pointer down, follows it by
 * polling the input state each frame, and lets go on up, cancel or loss. Pointer positions are in
 * screen pixels while nodes are placed in reference units, so the joystick divides by the screen
 * scale. The newest MobileInput makes itself the shared instance.
 */
#include "client/match/mobile_input.h"

#include <cmath>

#include "engine/app/ui/theme.h"

namespace client {

using lattice::app::Color;
using lattice::app::PointerPhase;
using lattice::app::Vec2;
namespace ui = lattice::app::ui;

namespace {

constexpr float JOYSTICK_SIZE = 300;  // reference units: the base's diameter
constexpr float HANDLE_SIZE = 130;    // the knob's diameter
constexpr float JUMP_SIZE = 220;      // the jump button's diameter (a thumb target)
constexpr float THUMB_MARGIN = 80;    // from the safe area's edges

}  // namespace

PressedButton::PressedButton(std::string name) : ui::Image(std::move(name), ui::ImageKind::Circle) {}

void PressedButton::OnPointerDown(const ui::PointerEvent&) {
  buttonPressed = true;
}

void PressedButton::OnPointerUp(const ui::PointerEvent&, bool) {
  buttonPressed = false;
}

void PressedButton::Paint(lattice::app::Painter& painter) {
  const lattice::app::Rect rect = ScreenRect();
  const float radius = rect.W / 2;
  const Vec2 middle = rect.Center();
  // The face shrinks to 92% while pressed: a radius of 110 draws as 101.2.
  const float press = buttonPressed ? 0.92f : 1.0f;
  painter.FillCircle({middle.X, middle.Y + radius * 0.08f}, radius * press, Color::Hex(0x1B1D2E, 70));
  painter.FillCircle(middle, radius * press, Color::Hex(buttonPressed ? 0x2AA862 : 0x36C275, 235));
  painter.FillCircle(middle, radius * press * 0.82f, Color::Hex(buttonPressed ? 0x36C275 : 0x4FD88A, 235));
  // An upward chevron: jump.
  const float s = radius * 0.38f * press;
  const Vec2 top{middle.X, middle.Y - s * 0.9f};
  const Vec2 left{middle.X - s, middle.Y + s * 0.35f};
  const Vec2 right{middle.X + s, middle.Y + s * 0.35f};
  const float width = radius * 0.16f;
  painter.Line(left, top, width, Color::Hex(0xFFFFFF));
  painter.Line(top, right, width, Color::Hex(0xFFFFFF));
  painter.FillCircle(top, width / 2, Color::Hex(0xFFFFFF));
  painter.FillCircle(left, width / 2, Color::Hex(0xFFFFFF));
  painter.FillCircle(right, width / 2, Color::Hex(0xFFFFFF));
}

FloatingJoystick::FloatingJoystick(std::string name, const lattice::app::InputState& state)
    : ui::Node(std::move(name)), input(state) {
  // The zone itself takes touches; base and knob do not, so a finger on either still reaches this
  // node.
  SetRaycastTarget(true);
  background = &Emplace<ui::Image>("Background", ui::ImageKind::Circle);
  background->SetColor(Color::Hex(0xFFFFFF, 90));
  background->SetRaycastTarget(false);
  // The base rests with its centre 80 + 150 = 230 units in from the left and up from the bottom;
  // negative y is up here.
  restingPosition = {THUMB_MARGIN + JOYSTICK_SIZE / 2, -(THUMB_MARGIN + JOYSTICK_SIZE / 2)};
  background->Place({0, 1}, restingPosition, {JOYSTICK_SIZE, JOYSTICK_SIZE}, {0.5f, 0.5f});
  handle = &background->Emplace<ui::Image>("Handle", ui::ImageKind::Circle);
  handle->SetColor(Color::Hex(0xFFFFFF, 220));
  handle->SetRaycastTarget(false);
  handle->Place({0.5f, 0.5f}, {0, 0}, {HANDLE_SIZE, HANDLE_SIZE}, {0.5f, 0.5f});
}

// Turns a displacement into a stick value at most 1 long, with y up. For radius 100, (30, -40)
// gives (0.3, 0.4) if the dead zone is below 0.5, and (300, -400) gives (3, 4), cut to (0.6, 0.8).
// The dead zone is not subtracted, so just past it the value starts at about the dead zone's size,
// not at 0.
Vec2 FloatingJoystick::Output(Vec2 displacement, float radius, float deadZone) {
  if (radius <= 0) return {};
  Vec2 value{displacement.X / radius, -displacement.Y / radius};  // screen y grows downwards
  const float length = std::sqrt(value.X * value.X + value.Y * value.Y);
  if (length <= deadZone) return {};
  if (length > 1) value = value * (1 / length);
  return value;
}

void FloatingJoystick::OnPointerDown(const ui::PointerEvent& event) {
  if (pointerId.has_value()) return;  // one finger steers
  pointerId = event.PointerId;
  // Move the background under the finger: the anchored position is relative to the zone's bottom left.
  const lattice::app::Rect zone = ScreenRect();
  const float scale = ScreenScale().X > 0 ? ScreenScale().X : 1;
  // With the zone's bottom at y 1080, a finger at 900 and a scale of 2, the y offset is -180 / 2 =
  // -90.
  background->SetAnchoredPosition(
      {(event.Position.X - zone.X) / scale, (event.Position.Y - zone.Y - zone.H) / scale});
  center = event.Position;
  Follow(event.Position);
}

void FloatingJoystick::OnPointerUp(const ui::PointerEvent& event, bool) {
  // An empty id equals no pointer, so other fingers, or an up after Release, change nothing.
  if (pointerId == event.PointerId) Release();
}

void FloatingJoystick::OnFrame(const lattice::app::FrameClock&) {
  if (!pointerId.has_value()) return;
  // Polling by id keeps the stick following its finger even after it has left the zone.
  for (const lattice::app::Pointer& pointer : input.Pointers()) {
    if (pointer.Id != *pointerId) continue;
    if (pointer.Phase == PointerPhase::Ended || pointer.Phase == PointerPhase::Cancelled) {
      Release();
    } else {
      Follow(pointer.Position);
    }
    return;
  }
  Release();  // the pointer is gone without an up we saw
}

void FloatingJoystick::Follow(Vec2 position) {
  const float radius =
      background->ScreenRect().W > 0 ? background->ScreenRect().W / 2 : JOYSTICK_SIZE / 2 * ScreenScale().X;
  const Vec2 value = Output(position - center, radius, DeadZone);
  horizontal = value.X;
  vertical = value.Y;
  const float scale = ScreenScale().X > 0 ? ScreenScale().X : 1;
  Vec2 shown = position - center;
  const float length = std::sqrt(shown.X * shown.X + shown.Y * shown.Y);
  // The knob stops at the rim. Inside the dead zone it still moves with the finger, though the
  // output is zero.
  if (length > radius && length > 0) shown = shown * (radius / length);
  handle->SetAnchoredPosition(shown * (1 / scale));
}

void FloatingJoystick::Release() {
  pointerId.reset();
  horizontal = vertical = 0;
  if (background != nullptr) background->SetAnchoredPosition(restingPosition);
  if (handle != nullptr) handle->SetAnchoredPosition({0, 0});
}

MobileInput::MobileInput(const lattice::app::InputState& input) : ui::Node("MobileInput") {
  Stretch();
  joystick = &Emplace<FloatingJoystick>("joystick", input);
  joystick->SetAnchors({0, 0.3f}, {0.45f, 1});  // the lower left of the screen
  // With no extra size the zone is exactly the anchored area: the left 45% and the lower 70% of
  // the parent.
  joystick->SetSizeDelta({0, 0});
  jumpButton = &Emplace<PressedButton>("jumpButton");
  jumpButton->Place({1, 1}, {-(THUMB_MARGIN + JUMP_SIZE / 2), -(THUMB_MARGIN + JUMP_SIZE / 2)},
                    {JUMP_SIZE, JUMP_SIZE}, {0.5f, 0.5f});
  instance = this;
}

MobileInput::~MobileInput() {
  // A newer MobileInput may have taken over the pointer, and an older one must not clear it.
  if (instance == this) instance = nullptr;
}

}  // namespace client
