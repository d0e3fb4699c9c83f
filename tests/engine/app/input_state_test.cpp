/*
 * Checks the input state by injecting keys, pad, mouse and pointer events and reading them back.
 * BeginFrame marks the start of a frame: it drops the down and up edges of the frame before,
 * settles pointer phases and removes ended pointers, while held buttons stay held. Logical buttons
 * and axes are then derived from the keyboard and the pad together.
 */
#include "engine/app/input_state.h"

#include <gtest/gtest.h>

namespace lattice::app {
namespace {

TEST(InputState, KeyEdgesLastOneFrameAndHoldingLastsUntilRelease) {
  InputState input;
  input.BeginFrame();
  input.InjectKey(Key::K, true);
  EXPECT_TRUE(input.KeyDown(Key::K));
  EXPECT_TRUE(input.KeyHeld(Key::K));
  // The new frame clears the down edge but not the hold.
  input.BeginFrame();
  EXPECT_FALSE(input.KeyDown(Key::K));
  EXPECT_TRUE(input.KeyHeld(Key::K));
  input.InjectKey(Key::K, false);
  EXPECT_TRUE(input.KeyUp(Key::K));
  EXPECT_FALSE(input.KeyHeld(Key::K));
  input.BeginFrame();
  EXPECT_FALSE(input.KeyUp(Key::K));
}

TEST(InputState, PointersGoThroughTheirPhasesAndEndedOnesGoNextFrame) {
  InputState input;
  input.BeginFrame();
  input.InjectPointerDown(5, {10, 20});
  ASSERT_EQ(input.Pointers().size(), 1u);
  EXPECT_EQ(input.Pointers()[0].Phase, PointerPhase::Began);
  // No move arrives in this frame, so the pointer turns from Began to Stationary by itself.
  input.BeginFrame();
  EXPECT_EQ(input.Pointers()[0].Phase, PointerPhase::Stationary);
  input.InjectPointerMove(5, {30, 20});
  EXPECT_EQ(input.Pointers()[0].Phase, PointerPhase::Moved);
  // The start position stays where the pointer went down, so a drag can be measured from it: here
  // 30 - 10 = 20 across.
  EXPECT_EQ(input.Pointers()[0].StartPosition, (Vec2{10, 20}));
  input.BeginFrame();
  input.InjectPointerUp(5, {31, 20});
  // The ended pointer stays listed for the rest of this frame, so readers get to see the release.
  EXPECT_EQ(input.Pointers()[0].Phase, PointerPhase::Ended);
  input.BeginFrame();
  EXPECT_TRUE(input.Pointers().empty());
}

TEST(InputState, MouseButtonsAreHeldApartFromThePointer) {
  InputState input;
  input.BeginFrame();
  input.InjectMouseButton(MouseButton::Left, true);
  input.InjectMouseButton(MouseButton::Right, true);
  EXPECT_TRUE(input.MouseHeld(MouseButton::Left));
  EXPECT_TRUE(input.MouseHeld(MouseButton::Right));
  EXPECT_TRUE(input.Pointers().empty()) << "the pointer comes from its own events";
  input.BeginFrame();
  EXPECT_TRUE(input.MouseHeld(MouseButton::Right)) << "held across frames";
  input.InjectMouseButton(MouseButton::Right, false);
  EXPECT_FALSE(input.MouseHeld(MouseButton::Right));
  EXPECT_TRUE(input.MouseHeld(MouseButton::Left));
}

TEST(InputState, AMouseMovingWithNoButtonDownIsNoPointer) {
  InputState input;
  input.BeginFrame();
  // A move does not create a pointer; one has to have gone down first.
  input.InjectPointerMove(InputState::MOUSE_POINTER_ID, {1, 1});
  EXPECT_TRUE(input.Pointers().empty());
}

TEST(InputState, ReleaseAllLetsGoOfKeysPadAndPointers) {
  InputState input;
  input.BeginFrame();
  input.InjectKey(Key::Space, true);
  input.InjectPadButton(PadButton::West, true);
  input.InjectPointerDown(1, {0, 0});
  input.InjectMouseButton(MouseButton::Right, true);
  // Starts a new frame so that the presses are plain holds, not fresh edges, when everything is
  // released.
  input.BeginFrame();
  input.ReleaseAll();
  EXPECT_FALSE(input.MouseHeld(MouseButton::Right));
  EXPECT_FALSE(input.ButtonHeld(LogicalButton::Jump));
  EXPECT_FALSE(input.ButtonHeld(LogicalButton::Dash));
  // Letting go counts as a release, so code that waits for the key to come up still hears of it.
  EXPECT_TRUE(input.KeyUp(Key::Space));
  // The pointer is marked Cancelled and not Ended, so an interrupted touch can be told from a
  // finished one. It is still in the list at this point.
  EXPECT_EQ(input.Pointers()[0].Phase, PointerPhase::Cancelled);
}

TEST(InputState, LogicalBindings) {
  struct Case {
    const char* Name;
    Key KeyHeld;
    PadButton PadHeld;
    LogicalButton Button;
  };
  const Case cases[] = {
      {"space jumps", Key::Space, PadButton::Count, LogicalButton::Jump},
      {"pad south jumps", Key::Unknown, PadButton::South, LogicalButton::Jump},
      {"shift dashes", Key::LeftShift, PadButton::Count, LogicalButton::Dash},
      {"pad west dashes", Key::Unknown, PadButton::West, LogicalButton::Dash},
      {"E pushes", Key::E, PadButton::Count, LogicalButton::Push},
      {"pad east pushes", Key::Unknown, PadButton::East, LogicalButton::Push},
  };
  for (const Case& c : cases) {
    // A fresh state for each binding, so a button held by an earlier case cannot make this one
    // pass.
    InputState input;
    input.BeginFrame();
    // Key::Unknown and PadButton::Count mean that the case does not use that device.
    if (c.KeyHeld != Key::Unknown) input.InjectKey(c.KeyHeld, true);
    if (c.PadHeld != PadButton::Count) input.InjectPadButton(c.PadHeld, true);
    EXPECT_TRUE(input.ButtonHeld(c.Button)) << c.Name;
    EXPECT_TRUE(input.ButtonDown(c.Button)) << c.Name;
  }
}

TEST(InputState, AxesComeFromKeysOrTheStickWhicheverIsStronger) {
  InputState input;
  input.BeginFrame();
  input.InjectPadAxis(0, 0.1f);  // inside the dead zone
  EXPECT_EQ(input.Axis(LogicalAxis::Horizontal), 0.0f);
  input.InjectPadAxis(0, -0.6f);
  // Outside the dead zone the stick's value comes through as it is, without being rescaled.
  EXPECT_FLOAT_EQ(input.Axis(LogicalAxis::Horizontal), -0.6f);
  input.InjectKey(Key::D, true);
  // The key gives a full 1.0, which beats the stick's 0.6 although they point opposite ways. The
  // two are not added up.
  EXPECT_EQ(input.Axis(LogicalAxis::Horizontal), 1.0f);
  input.InjectPadAxis(1, 1.0f);  // pads report down as positive
  EXPECT_EQ(input.Axis(LogicalAxis::Vertical), -1.0f);
  input.InjectKey(Key::Up, true);
  EXPECT_EQ(input.Axis(LogicalAxis::Vertical), 1.0f);  // equal magnitudes: the keyboard
}

}  // namespace
}  // namespace lattice::app
