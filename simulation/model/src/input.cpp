/*
 * Turns movement vectors and button states into a compact wire record and back, and gives access
 * to the stored input in the frame's globals. A received record is decoded and then merged into
 * the slot's Input, where held flags become press and release ticks. Characters read the result
 * through InputHelper, which substitutes a bot's own input while that bot is active.
 */
#include "simulation/model/input.h"

#include <stdexcept>
#include <string>

#include "engine/ecs/sim_frame.h"
#include "engine/fixed/fixed_math.h"
#include "simulation/model/components.h"
#include "simulation/model/globals.h"

namespace game {

using lattice::Fixed;
using lattice::FixedVec2;
namespace FPMath = lattice::FPMath;

namespace {
// Fixed values carry 16 fractional bits: 360 * 65536 = 23592960.
constexpr int64_t RAD_TO_DEG_RAW = 3754936;      // 180 / pi
constexpr int64_t FULL_TURN_DEG_RAW = 23592960;  // 360.0
constexpr int64_t DECODE_STEP_RAW = 2286;        // about 2 degrees in radians
}  // namespace

// RadiansBetween gives no side, so the cross product's sign negates angles clockwise of up. The
// result is wrapped into [0, 360), halved and raised by one, keeping 0 free for no direction. For
// example, -91 degrees wraps to 269, and 134.5 + 1 truncates to 135. The highest code is 180,
// which fits the byte.
uint8_t Input::EncodeDirection(FixedVec2 v) {
  if (v.X.Raw == 0 && v.Y.Raw == 0) return 0;
  const FixedVec2 up = FixedVec2::Up();
  Fixed angle = FPMath::RadiansBetween(up, v);
  if (!((up.X * v.Y) >= (v.X * up.Y))) angle = -angle;
  const int64_t degrees = (angle.Raw * RAD_TO_DEG_RAW) >> 16;
  const int64_t wrapped = ((degrees % FULL_TURN_DEG_RAW) + FULL_TURN_DEG_RAW) % FULL_TURN_DEG_RAW;
  return static_cast<uint8_t>(((wrapped / 2) + 65536) >> 16);
}

// Rounding each component leaves only -1, 0 or 1, so the many sectors collapse to eight
// directions. Diagonals such as (1, 1) are not unit length.
FixedVec2 Input::DecodeDirection(uint8_t code) {
  if (code == 0) return {};
  const FixedVec2 rotated = FPMath::Rotate(FixedVec2::Up(), Fixed::FromRaw((code - 1) * DECODE_STEP_RAW));
  return {Fixed::FromInt(FPMath::RoundHalfUpToInt(rotated.X)),
          Fixed::FromInt(FPMath::RoundHalfUpToInt(rotated.Y))};
}

void WireInput::Serialize(lattice::BitStream& stream) {
  stream.Serialize(EncodedMovementDirection);
  stream.Serialize(Dash);
  stream.Serialize(Jump);
  stream.Serialize(Push);
}

WireInput WireInput::FromInput(const Input& input) {
  return {input.EncodedMovementDirection, input.Dash.IsDown(), input.Jump.IsDown(), input.Push.IsDown()};
}

// Must match the bit order of WireInput::Serialize. Direction 46 with Jump held gives 46 + 512 =
// 558, sent low byte first as 46, 2.
std::array<uint8_t, 2> EncodeWireInput(const WireInput& input) {
  const uint32_t bits = uint32_t{input.EncodedMovementDirection} | (input.Dash ? 1u << 8 : 0u) |
                        (input.Jump ? 1u << 9 : 0u) | (input.Push ? 1u << 10 : 0u);
  return {static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8)};
}

WireInput DecodeWireInput(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2) return {};
  const uint32_t bits = uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8);
  return {static_cast<uint8_t>(bits & 0xFF), (bits >> 8 & 1) != 0, (bits >> 9 & 1) != 0,
          (bits >> 10 & 1) != 0};
}

// Call it once per tick even when nothing changed: Update also advances frameCurrent, which ends
// WasPressed. A button held on ticks 10 and 11 counts as pressed on 10 only.
void ApplyWireInput(Input& stored, const WireInput& received, int32_t tick) {
  stored.Jump.Update(tick, received.Jump);
  stored.Dash.Update(tick, received.Dash);
  stored.Push.Update(tick, received.Push);
  stored.EncodedMovementDirection = received.EncodedMovementDirection;
}

namespace {
// The message spells out 0..19, so it has to follow any change of MAX_COUNT.
void CheckPlayer(int32_t slot) {
  if (slot < 0 || slot >= Input::MAX_COUNT) {
    throw std::out_of_range("player: slot " + std::to_string(slot) + " is outside 0..19");
  }
}
}  // namespace

Input GetPlayerInput(lattice::SimFrame& frame, int32_t slot) {
  CheckPlayer(slot);
  return GlobalsOf(frame).Inputs[slot];
}

void SetPlayerInput(lattice::SimFrame& frame, int32_t slot, const Input& input) {
  CheckPlayer(slot);
  GlobalsOf(frame).Inputs[slot] = input;
}

// The pointer leads into live frame state, so writes through it change the stored input. The slot
// is checked only when no active bot supplies the input.
Input* InputHelper::GetInput(lattice::SimFrame& frame, const PlayerLink& playerLink,
                             lattice::EntityHandle entity) {
  Bot& bot = frame.Get<Bot>(entity);
  if (bot.IsActive) return &bot.Input;
  CheckPlayer(playerLink.Id.Index);
  return &GlobalsOf(frame).Inputs[playerLink.Id.Index];
}

Globals& GlobalsOf(lattice::SimFrame& frame) {
  return frame.Globals<Globals>();
}

}  // namespace game
