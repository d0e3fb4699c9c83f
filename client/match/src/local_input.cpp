/*
 * Turns the player's devices into simulation input and debug commands. PollInput merges the axes
 * and buttons of the input state with the touch controls, when those exist, into one wire record
 * and remembers it. Update waits for a running session, sends a fixed set of switch-off commands
 * once, and afterwards, in development builds, turns shortcut keys into commands, at most one per
 * call.
 */
#include "client/match/local_input.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>

#include "client/match/mobile_input.h"
#include "engine/fixed/fixed.h"
#include "simulation/model/commands.h"
#include "simulation/model/events.h"

namespace client {

using lattice::app::Key;
using lattice::app::LogicalAxis;
using lattice::app::LogicalButton;

namespace {

lattice::Fixed ToFixed(float value) {
  // Scales to 16 fractional bits and rounds to the nearest step instead of truncating: 0.5 becomes
  // 32768, and 0.3 (19660.8) becomes 19661.
  return lattice::Fixed::FromRaw(static_cast<int64_t>(std::lround(static_cast<double>(value) * 65536.0)));
}

std::unique_ptr<lattice::SimCommand> SwitchOff(game::SystemIndex system) {
  auto command = std::make_unique<game::EnableSystemCommand>();
  command->SystemSignal = static_cast<int32_t>(system);
  command->IsEnable = false;
  return command;
}

// The shortcut table, in the order keys are looked at.
struct Shortcut {
  Key Pressed;
  std::unique_ptr<lattice::SimCommand> (*Make)();
};

// Make and Off give each command a plain function with the same signature, so the constexpr table
// can hold them as function pointers. A fresh command is built for each key press.
template <typename T>
std::unique_ptr<lattice::SimCommand> Make() {
  return std::make_unique<T>();
}
template <game::SystemIndex S>
std::unique_ptr<lattice::SimCommand> Off() {
  return SwitchOff(S);
}

// The number keys only switch systems off; pressing one again does not switch its system back on.
constexpr Shortcut SHORTCUTS[] = {
    {Key::Num1, Off<game::SystemIndex::BetterJump>},
    {Key::Num2, Off<game::SystemIndex::ApexTime>},
    {Key::Num3, Off<game::SystemIndex::CoyoteTime>},
    {Key::Num4, Off<game::SystemIndex::JumpInputBuffer>},
    {Key::Num5, Off<game::SystemIndex::DoubleJump>},
    {Key::Num6, Off<game::SystemIndex::WallJump>},
    {Key::Num7, Off<game::SystemIndex::Dash>},
    {Key::K, Make<game::KillDebugCommand>},
    {Key::J, Make<game::KillBotsAndMoveSpawnBackwardDebugCommand>},
    {Key::L, Make<game::KillBotsAndMoveSpawnForwardDebugCommand>},
    {Key::M, Make<game::MoveToNextSpawnDebugCommand>},
    {Key::O, Make<game::MoveToFinishDebugCommand>},
    {Key::P, Make<game::ResetBotsDebugCommand>},
    {Key::U, Make<game::MoveBotsToFinishDebugCommand>},
    {Key::Keypad0, Make<game::FinishAndWinDebugCommand>},
};

}  // namespace

LocalInput::LocalInput(const lattice::app::InputState& state, bool development)
    : input(state), developmentBuild(development) {}

LocalInput::~LocalInput() = default;

void LocalInput::SubscribeDebugWrites(SimEventHub& hub) {
  debugWrites =
      hub.Subscribe<game::EventDebugWrite>([](const game::EventDebugWrite& event, const lattice::EventInfo&) {
        spdlog::info("QD: {}", event.debug.View());
      });
}

float LocalInput::ChooseAxis(float keyboard, float joystick) {
  // The stronger deflection wins, whatever its sign: keyboard 0.5 against joystick -0.8 gives
  // -0.8. A tie goes to the joystick.
  return std::fabs(keyboard) > std::fabs(joystick) ? keyboard : joystick;
}

game::WireInput LocalInput::PollInput() {
  const MobileInput* touch = MobileInput::Instance();
  const bool jump = (touch != nullptr && touch->GetJump()) || input.ButtonHeld(LogicalButton::Jump);
  // Without touch controls the joystick counts as 0, so any keyboard deflection wins in
  // ChooseAxis.
  const float joystickX = touch != nullptr ? touch->GetHorizontal() : 0;
  const float joystickY = touch != nullptr ? touch->GetVertical() : 0;
  const float x = ChooseAxis(input.Axis(LogicalAxis::Horizontal), joystickX);
  const float y = ChooseAxis(input.Axis(LogicalAxis::Vertical), joystickY);

  game::WireInput record;
  record.EncodedMovementDirection = game::Input::EncodeDirection({ToFixed(x), ToFixed(y)});
  record.Jump = jump;
  record.Dash = input.ButtonHeld(LogicalButton::Dash);
  record.Push = input.ButtonHeld(LogicalButton::Push);
  currentInput = record;
  return record;
}

void LocalInput::Update(MatchSession* session) {
  if (session == nullptr || !session->IsRunning()) return;
  // Placed ahead of the development check, so other builds get these defaults too.
  if (!defaultSent) {
    session->SendCommand(SwitchOff(game::SystemIndex::ApexTime));
    session->SendCommand(SwitchOff(game::SystemIndex::DoubleJump));
    session->SendCommand(SwitchOff(game::SystemIndex::WallJump));
    defaultSent = true;
    return;  // no shortcut in this frame
  }
  if (!developmentBuild) return;
  for (const Shortcut& shortcut : SHORTCUTS) {
    if (!input.KeyDown(shortcut.Pressed)) continue;
    if (shortcut.Pressed == Key::Keypad0) spdlog::info("KEYPAD0");
    session->SendCommand(shortcut.Make());
    return;  // the first key of the table wins; the rest wait for another frame
  }
}

}  // namespace client
