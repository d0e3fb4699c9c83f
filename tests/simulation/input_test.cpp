/*
 * Checks how player input is packed for the wire and unpacked into button state. A movement vector
 * becomes a one-byte code that decodes to one of eight directions, or to zero for code 0.
 * ButtonState turns a held flag per tick into down and pressed answers, so the updates here run in
 * tick order. The wire test joins the two: a direction byte and three button bits go through the
 * byte and stream encoders, then are applied to a stored Input at a given tick.
 */
#include "simulation/model/input.h"

#include <gtest/gtest.h>

#include "engine/fixed/fixed_parse.h"

namespace game {
namespace {

using lattice::Fixed;
using lattice::FixedVec2;

FixedVec2 V(const char* x, const char* y) {
  return {lattice::ParseFixed(x).Value, lattice::ParseFixed(y).Value};
}

// Codes run counterclockwise from up in steps of about two degrees, starting at 1 because 0 means
// no direction. Left is 90 degrees round, so 1 + 90 / 2 = 46.
TEST(InputDirection, EncodesTheAnchorDirectionsAndTheyDecodeBack) {
  const struct {
    const char *x, *y;
    uint8_t code;
  } cases[] = {
      {"0", "1", 1}, {"-1", "0", 46}, {"0", "-1", 90}, {"1", "0", 135}, {"1", "1", 158}, {"0", "0", 0},
  };
  for (const auto& c : cases) {
    const FixedVec2 v = V(c.x, c.y);
    EXPECT_EQ(Input::EncodeDirection(v), c.code) << c.x << "," << c.y;
    EXPECT_EQ(Input::DecodeDirection(c.code), v) << "code " << int{c.code};
  }
}

TEST(InputDirection, OffAxisVectorsFallInTheirSectors) {
  EXPECT_EQ(Input::EncodeDirection(V("0.1", "1")), 178);  // 5.7 degrees clockwise of up
  EXPECT_EQ(Input::DecodeDirection(178), V("0", "1"));
  // About 18 degrees above right, so 1 + 288 / 2 = 145. That lies in the sector 122 to 151, and
  // decoding drops the vertical part.
  EXPECT_EQ(Input::EncodeDirection(V("0.9", "0.3")), 145);
  EXPECT_EQ(Input::DecodeDirection(145), V("1", "0")) << "runs at full speed to the right";
  // Length does not matter, only the direction.
  EXPECT_EQ(Input::EncodeDirection(V("0", "0.01")), 1);
  EXPECT_EQ(Input::EncodeDirection(V("-300", "0")), 46);
}

// The up sector straddles the wrap, so it appears twice: 167 to 180 and 1 to 16. Checking both
// ends of each range catches a boundary moved by one.
TEST(InputDirection, DecodesEverySectorBoundaryOfTheTable) {
  const struct {
    uint8_t first, last;
    const char *x, *y;
  } sectors[] = {
      {1, 16, "0", "1"},    {17, 31, "-1", "1"},  {32, 61, "-1", "0"},
      {62, 76, "-1", "-1"}, {77, 106, "0", "-1"}, {107, 121, "1", "-1"},
      {122, 151, "1", "0"}, {152, 166, "1", "1"}, {167, 180, "0", "1"},
  };
  for (const auto& s : sectors) {
    EXPECT_EQ(Input::DecodeDirection(s.first), V(s.x, s.y)) << int{s.first};
    EXPECT_EQ(Input::DecodeDirection(s.last), V(s.x, s.y)) << int{s.last};
  }
  EXPECT_EQ(Input::DecodeDirection(0), FixedVec2{});
}

TEST(ButtonState, PressReleaseAndTheBooleanForm) {
  ButtonState jump;
  const struct {
    int32_t tick;
    bool held, down, pressed;
  } steps[] = {
      {9, false, false, false}, {10, true, true, true},    {11, true, true, false},
      {12, true, true, false},  {13, false, false, false}, {14, true, true, true},
  };
  // A press shows only on the first held tick: 10 reports it, 11 does not, and the release at 13
  // lets 14 report one again.
  for (const auto& s : steps) {
    jump.Update(s.tick, s.held);
    EXPECT_EQ(jump.IsDown(), s.down) << "tick " << s.tick;
    EXPECT_EQ(jump.WasPressed(), s.pressed) << "tick " << s.tick;
  }
  for (bool b : {false, true}) {
    const ButtonState fromBool = ButtonState::FromBool(b);
    EXPECT_EQ(fromBool.IsDown(), b);
    EXPECT_EQ(fromBool.WasPressed(), b);
    EXPECT_EQ(static_cast<bool>(fromBool), b);
  }
}

TEST(ButtonState, AButtonHeldFromTickZeroHasNoPressOnTickZero) {
  // Pressed on tick 0, frameDown stays 0: tick 0 reports no press. The state then equals a button never
  // pressed, so the update rule's "both are 0" case takes the press on the next tick.
  ButtonState held;
  held.Update(0, true);
  EXPECT_FALSE(held.WasPressed());
  EXPECT_FALSE(held.IsDown());
  held.Update(1, true);
  EXPECT_TRUE(held.WasPressed());
  held.Update(2, true);
  EXPECT_FALSE(held.WasPressed());
  EXPECT_TRUE(held.IsDown());
}

TEST(WireInput, TwoBytesDirectionThenDashJumpPushAndApplyUpdatesJumpFirst) {
  const WireInput input{145, true, false, true};
  const auto bytes = EncodeWireInput(input);
  EXPECT_EQ(bytes[0], 145);
  EXPECT_EQ(bytes[1], 0b101);  // Dash bit 8, Jump bit 9, Push bit 10
  EXPECT_EQ(DecodeWireInput(bytes), input);
  lattice::BitStream stream;
  WireInput copy = input;
  copy.Serialize(stream);
  EXPECT_EQ(stream.BitPosition(), size_t{Input::WIRE_BITS});
  const auto streamed = stream.ToBytes();
  EXPECT_TRUE(std::equal(streamed.begin(), streamed.end(), bytes.begin()));
  EXPECT_EQ(DecodeWireInput({}), WireInput{});

  Input stored;
  ApplyWireInput(stored, WireInput{46, false, true, false}, 10);
  EXPECT_TRUE(stored.Jump.WasPressed());
  EXPECT_FALSE(stored.Dash.IsDown());
  // A button that is not held is stamped with the tick as well.
  EXPECT_EQ(stored.Dash.frameCurrent, 10);
  EXPECT_EQ(stored.EncodedMovementDirection, 46);
}

}  // namespace
}  // namespace game
