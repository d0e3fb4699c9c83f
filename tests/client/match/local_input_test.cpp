/*
 * Checks how keyboard, joystick and on-screen jump button merge into one player input, and how key
 * shortcuts become commands to the session. The fixture tests inject keys into one InputState and
 * read what a recording session was sent. BeginFrame has to precede the keys of a frame, because a
 * shortcut acts on a key going down in that frame, not on one being held. The last test runs the
 * whole path, from pointer events through the canvas to the input stored by a real session.
 */
#include "client/match/local_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <memory>
#include <vector>

#include "client/match/match_session.h"
#include "client/match/mobile_input.h"
#include "engine/app/ui/canvas.h"
#include "simulation/model/commands.h"
#include "tests/client/match/recording_session.h"
#include "tests/client/match/silent_painter.h"

namespace client {
namespace {

using lattice::app::InputState;
using lattice::app::Key;

TEST(LocalInput, EachAxisTakesTheKeyboardOnlyWhenItIsStrictlyStronger) {
  struct Case {
    float Keyboard, Joystick, Expected;
  };
  // Strength is the magnitude: 0.5 loses to -0.7 although it is the larger number. A tie goes to
  // the joystick, so -1 against 1 gives 1.
  const Case cases[] = {{0.5f, -0.7f, -0.7f}, {1, 1, 1}, {-1, 0.3f, -1}, {0, 0, 0}, {-1, 1, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(LocalInput::ChooseAxis(c.Keyboard, c.Joystick), c.Expected)
        << c.Keyboard << " vs " << c.Joystick;
}

struct LocalInputFixture : ::testing::Test {
  InputState input;
  testing::RecordingSession session;

  void Frame() { input.BeginFrame(); }
};

TEST_F(LocalInputFixture, TheFirstRunningFrameSendsTheThreeStartSwitchesAndNoShortcut) {
  LocalInput local(input, true);
  local.Update(nullptr);  // no session: nothing
  // A session that is not running gets nothing, and the start switches stay pending instead of
  // being lost.
  session.running = false;
  local.Update(&session);
  EXPECT_TRUE(session.sent.empty());
  EXPECT_FALSE(local.DefaultSent());

  session.running = true;
  Frame();
  input.InjectKey(Key::K, true);  // pressed in the very frame the session starts: no effect
  local.Update(&session);
  ASSERT_EQ(session.sent.size(), 3u);
  const int expected[] = {2, 5, 6};  // ApexTime, DoubleJump, WallJump
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(session.SwitchedSystem(i), expected[i]);
    // The cast to a reference throws if the command has another type, so this line checks the type
    // as well as the flag.
    EXPECT_FALSE(dynamic_cast<game::EnableSystemCommand&>(*session.sent[i]).IsEnable);
  }
  Frame();
  local.Update(&session);  // K is still held but did not go down this frame
  EXPECT_EQ(session.sent.size(), 3u);
}

TEST_F(LocalInputFixture, OnlyTheFirstShortcutOfTheTableActsInAFrame) {
  LocalInput local(input, true);
  // Uses up the three start switches, so that after the clear the list holds shortcut commands
  // alone.
  local.Update(&session);
  session.sent.clear();
  Frame();
  // K is injected first, yet Num3 wins: the order of the table decides, not the order of the
  // presses.
  input.InjectKey(Key::K, true);
  input.InjectKey(Key::Num3, true);
  local.Update(&session);
  ASSERT_EQ(session.sent.size(), 1u);
  EXPECT_EQ(session.SwitchedSystem(0), 3);  // CoyoteTime, off

  Frame();
  // K is still held from the frame before. It must go up first, or the next line would not count
  // as a new press.
  input.InjectKey(Key::K, false);
  input.InjectKey(Key::K, true);
  local.Update(&session);
  ASSERT_EQ(session.sent.size(), 2u);
  EXPECT_NE(dynamic_cast<game::KillDebugCommand*>(session.sent[1].get()), nullptr);
}

TEST_F(LocalInputFixture, AReleaseBuildHasNoShortcutsButStillSendsTheStartSwitches) {
  // The flag turns the shortcuts off; the test with K and Num3 passes true and gets their
  // commands.
  LocalInput local(input, false);
  local.Update(&session);
  EXPECT_EQ(session.sent.size(), 3u);
  Frame();
  input.InjectKey(Key::Keypad0, true);
  local.Update(&session);
  EXPECT_EQ(session.sent.size(), 3u);
}

TEST_F(LocalInputFixture, TheOnScreenJumpButtonHoldsJumpWhateverTheKeyboardDoes) {
  LocalInput local(input, true);
  lattice::app::ui::Canvas canvas;
  auto& controls = canvas.Emplace<MobileInput>(input);
  controls.jumpButton->buttonPressed = true;
  Frame();
  input.InjectKey(Key::Space, true);
  // Space ends the frame released, so the Jump below can come only from the on-screen button.
  input.InjectKey(Key::Space, false);
  EXPECT_TRUE(local.PollInput().Jump);
  controls.jumpButton->buttonPressed = false;
  EXPECT_FALSE(local.PollInput().Jump);
  controls.jumpButton->buttonPressed = true;
  // The button is still marked as pressed here, so the released state must come from the control
  // being gone.
  controls.Destroy();  // a destroyed control counts as released
  EXPECT_EQ(MobileInput::Instance(), nullptr);
  EXPECT_FALSE(local.PollInput().Jump);
}

TEST(FloatingJoystick, OutputIsTheDisplacementInRadiiWithADeadZoneAndAtMostLengthOne) {
  struct Case {
    lattice::app::Vec2 Displacement;
    lattice::app::Vec2 Expected;
  };
  const Case cases[] = {
      {{10, 0}, {0, 0}},      // inside the dead zone (0.1 of the radius)
      {{50, 0}, {0.5f, 0}},   // half a radius to the right
      {{0, -50}, {0, 0.5f}},  // screen y down: up is positive
      {{300, 0}, {1, 0}},     // beyond the rim: length 1
      {{300, 400}, {0.6f, -0.8f}},
  };
  for (const Case& c : cases) {
    // With radius 100 and dead zone 0.15, a displacement of 10 is 0.1 radii and gives zero, while
    // 50 gives 0.5 without rescaling. (300, 400) has length 500, so it shrinks to (0.6, 0.8) and y
    // changes sign.
    const auto out = FloatingJoystick::Output(c.Displacement, 100, 0.15f);
    EXPECT_NEAR(out.X, c.Expected.X, 1e-5) << c.Displacement.X << "," << c.Displacement.Y;
    EXPECT_NEAR(out.Y, c.Expected.Y, 1e-5) << c.Displacement.X << "," << c.Displacement.Y;
  }
}

// Through the real dispatch: a finger drags the joystick right and up, another holds the jump button,
// and the local session's next tick stores that direction and Jump for the local slot.
TEST(OnScreenControls, ADraggedJoystickAndAHeldJumpButtonReachTheSession) {
  InputState input;
  lattice::app::ui::Canvas canvas;
  canvas.SetScreenSize({1920, 1080});
  auto& controls = canvas.Emplace<MobileInput>(input);
  testing::SilentPainter painter;
  LocalInput local(input, true);
  // Events go in after BeginFrame and before Dispatch, which hands them to the controls. Layout
  // comes last, so the rectangles an event is aimed at are those of the previous frame.
  const auto frame = [&](const std::function<void()>& events) {
    input.BeginFrame();
    events();
    canvas.Dispatch(input);
    canvas.Update(lattice::app::FrameClock{});
    canvas.Layout(painter);
  };
  // An empty frame lays the controls out once; the screen rectangles read below depend on it.
  frame([] {});
  const lattice::app::Rect zone = controls.joystick->ScreenRect();
  const lattice::app::Vec2 press{zone.X + zone.W / 2, zone.Y + zone.H / 2};
  const float radius = controls.joystick->FindChild("Background")->ScreenRect().W / 2;
  const lattice::app::Vec2 jump = controls.jumpButton->ScreenRect().Center();
  // Two pointer ids stand for two fingers, so the drag of 7 leaves 8 holding the button.
  frame([&] {
    input.InjectPointerDown(7, press);
    input.InjectPointerDown(8, jump);
  });
  frame([&] {
    // The offset (r, -r) is about 1.414 radii long. Cut to length 1, it leaves 0.7071 on each
    // axis, with up positive.
    input.InjectPointerMove(7, {press.X + radius, press.Y - radius});
  });  // right and up, beyond the rim
  EXPECT_NEAR(controls.GetHorizontal(), 0.7071f, 1e-3);
  EXPECT_NEAR(controls.GetVertical(), 0.7071f, 1e-3);
  EXPECT_TRUE(controls.GetJump());

  content::LoadedContent loaded = content::LoadContent(LATTICE_TEST_CONTENT);
  ASSERT_TRUE(loaded.Ok());
  game::RuntimeConfig config;
  content::ReadMatchTemplate(std::string(LATTICE_TEST_CONTENT) + "/settings/GameSettings.json", config);
  std::string error;
  auto session = LocalMatchSession::Create(loaded, config, LocalMatchSetup{{"RaceMeadow"}, 3}, &error);
  ASSERT_TRUE(session) << error;
  // The session calls this while it steps. The lambda refers to the local input, which is declared
  // earlier and so outlives the session.
  session->SetInputPoll([&] { return local.PollWire(); });
  ASSERT_TRUE(session->StepOnce());
  ASSERT_TRUE(session->StepOnce());  // a button counts as down from the tick after its first
  lattice::SimFrame simFrame = session->Runner()->View(false);
  const game::Input stored = game::GetPlayerInput(simFrame, 0);
  // Fixed has 16 fractional bits: 0.70710678 * 65536 rounds to 46341. Both sides are compared in
  // encoded form, so the rounding of the encoding cannot make them differ.
  const lattice::Fixed diagonal = lattice::Fixed::FromRaw(std::lround(0.70710678 * 65536));
  const auto expected = game::Input::EncodeDirection(lattice::FixedVec2{diagonal, diagonal});
  EXPECT_EQ(stored.EncodedMovementDirection, expected);
  EXPECT_TRUE(stored.Jump.IsDown());

  frame([&] {
    input.InjectPointerUp(7, press);
    input.InjectPointerUp(8, jump);
  });
  EXPECT_EQ(controls.GetHorizontal(), 0);
  EXPECT_FALSE(controls.GetJump());
}

}  // namespace
}  // namespace client
