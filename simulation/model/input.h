// The per-slot, per-tick input record, its button state and the quantised movement direction.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/bits/bit_stream.h"
#include "engine/fixed/vec.h"

namespace lattice {
class SimFrame;
struct EntityHandle;
}  // namespace lattice

namespace game {

struct PlayerLink;

// Tick numbers of the last release, press and update of a button; all 0 initially.
struct ButtonState {
  int32_t frameUp = 0;
  int32_t frameDown = 0;
  int32_t frameCurrent = 0;

  constexpr bool IsDown() const { return frameDown > frameUp; }
  // The button went down on the tick of its last update.
  constexpr bool WasPressed() const { return frameDown == frameCurrent && frameDown > 0; }
  constexpr void Update(int32_t tick, bool held) {
    frameCurrent = tick;
    if (held) {
      if (frameUp > frameDown || (frameUp == 0 && frameDown == 0)) frameDown = tick;
    } else if (frameDown > frameUp) {
      frameUp = tick;
    }
  }
  static constexpr ButtonState FromBool(bool held) { return {held ? 0 : 1, held ? 1 : 0, 1}; }
  constexpr explicit operator bool() const { return IsDown(); }
  constexpr bool operator==(const ButtonState&) const = default;
};

struct Input {
  static constexpr int MAX_COUNT = 20;
  static constexpr int WIRE_BITS = 11;  // direction code, then Dash, Jump, Push held bits

  uint8_t EncodedMovementDirection = 0;  // 0 = none, 1..180 = 2-degree sector counter-clockwise from up
  uint8_t Padding[3] = {};
  ButtonState Dash;
  ButtonState Jump;
  ButtonState Push;

  lattice::FixedVec2 MovementDirection() const { return DecodeDirection(EncodedMovementDirection); }
  void SetMovementDirection(lattice::FixedVec2 direction) {
    EncodedMovementDirection = EncodeDirection(direction);
  }

  static uint8_t EncodeDirection(lattice::FixedVec2 direction);
  static lattice::FixedVec2 DecodeDirection(uint8_t code);
};
static_assert(sizeof(Input) == 40 && std::has_unique_object_representations_v<Input>);

// What a client sends for its slot and tick: the direction code and the held state of each button.
struct WireInput {
  uint8_t EncodedMovementDirection = 0;
  bool Dash = false;
  bool Jump = false;
  bool Push = false;

  void Serialize(lattice::BitStream& stream);
  static WireInput FromInput(const Input& input);
  bool operator==(const WireInput&) const = default;
};

// Two bytes: the wire form of one slot's input for one tick.
std::array<uint8_t, 2> EncodeWireInput(const WireInput& input);
// Decodes the wire form; a short or empty record reads as no input.
WireInput DecodeWireInput(std::span<const uint8_t> bytes);

// Applies a received record to the stored one (tick start): Jump, Dash, Push, then the direction.
void ApplyWireInput(Input& stored, const WireInput& received, int32_t tick);

// The stored input of a slot; out-of-range slots fail with std::out_of_range naming "player".
Input GetPlayerInput(lattice::SimFrame& frame, int32_t slot);
void SetPlayerInput(lattice::SimFrame& frame, int32_t slot, const Input& input);

struct InputHelper {
  // The effective input of a character: its Bot's synthesized input while Bot.IsActive, otherwise its
  // slot's input. The entity must carry a Bot component.
  static Input* GetInput(lattice::SimFrame& frame, const PlayerLink& playerLink,
                         lattice::EntityHandle entity);
};

}  // namespace game
