// SimEvents of the game, numbered 0..17 in catalogue order. Synced events are raised on verified ticks only.
#pragma once

#include "engine/ecs/entity.h"
#include "engine/ecs/types.h"
#include "engine/fixed/vec.h"
#include "simulation/model/enums.h"

namespace game {

using lattice::Bool32;
using lattice::EntityHandle;
using lattice::EventId;
using lattice::PlayerSlot;

// Synced, so a listener gets it only once the tick is verified and need not undo it after a
// misprediction.
struct EventPlayerDataSet {
  static constexpr EventId EVENT_ID = 0;
  static constexpr bool SYNCED = true;
  EntityHandle Entity;
  PlayerSlot Player;
};

// Position takes one byte, and Padding names the three bytes behind it, so the record ends on a
// four-byte boundary without hidden bytes.
struct EventPlayerQualified {
  static constexpr EventId EVENT_ID = 1;
  static constexpr bool SYNCED = true;
  EntityHandle PlayerEntity;
  PlayerSlot PlayerRef;
  uint8_t Position = 0;
  uint8_t Padding[3] = {};
};

// Same fields as EventPlayerQualified; only the event number tells the two outcomes apart, so a
// handler must not go by layout.
struct EventPlayerEliminated {
  static constexpr EventId EVENT_ID = 2;
  static constexpr bool SYNCED = true;
  EntityHandle PlayerEntity;
  PlayerSlot PlayerRef;
  uint8_t Position = 0;
  uint8_t Padding[3] = {};
};

// Not held back to verified ticks, so a countdown value can be announced while its tick is still
// predicted. Globals.LastCounterEvent remembers the last value announced.
struct EventMatchStartCounter {
  static constexpr EventId EVENT_ID = 3;
  static constexpr bool SYNCED = false;
  int32_t CounterValue = 0;  // whole seconds left; 0 when the map starts
};

struct EventCoreGameEntered {
  static constexpr EventId EVENT_ID = 4;
  static constexpr bool SYNCED = false;
};

// Has no payload: the new map has to be read from the frame. Unlike EventRoundFinished and
// EventMatchFinished it waits for a verified tick.
struct EventMapChanged {
  static constexpr EventId EVENT_ID = 5;
  static constexpr bool SYNCED = true;
};

struct EventRoundFinished {
  static constexpr EventId EVENT_ID = 6;
  static constexpr bool SYNCED = false;
};

struct EventMatchFinished {
  static constexpr EventId EVENT_ID = 7;
  static constexpr bool SYNCED = false;
};

// Index starts as None, which names no system, so the raiser must set it along with Enabled.
struct EventOnSystemToggle {
  static constexpr EventId EVENT_ID = 8;
  static constexpr bool SYNCED = false;
  SystemIndex Index = SystemIndex::None;
  Bool32 Enabled;
};

struct EventOnPlayerUpdateSpeed {
  static constexpr EventId EVENT_ID = 9;
  static constexpr bool SYNCED = false;
  EntityHandle Player;
  lattice::Fixed Speed;  // horizontal velocity, units/s
};

struct EventOnPlayerUpdateGrounded {
  static constexpr EventId EVENT_ID = 10;
  static constexpr bool SYNCED = false;
  EntityHandle Player;
  Bool32 Grounded;
};

struct EventOnPlayerUpdateLedge {
  static constexpr EventId EVENT_ID = 11;
  static constexpr bool SYNCED = false;
  EntityHandle Player;
  Bool32 OnLedge;
};

struct EventOnPlayerUpdateEdge {
  static constexpr EventId EVENT_ID = 12;
  static constexpr bool SYNCED = false;
  EntityHandle Player;
  Bool32 OnEdge;
};

struct EventOnJump {
  static constexpr EventId EVENT_ID = 13;
  static constexpr bool SYNCED = false;
  EntityHandle Player;
};

// A two-way facing flag rather than a vector; vertical input cannot be expressed here.
struct EventOnPlayerUpdateDirection {
  static constexpr EventId EVENT_ID = 14;
  static constexpr bool SYNCED = false;
  EntityHandle Player;
  Bool32 IsRight;
};

struct EventOnDash {
  static constexpr EventId EVENT_ID = 15;
  static constexpr bool SYNCED = false;
  EntityHandle Player;
};

// The text is held inside the event with a fixed capacity of 256, so its size does not grow with
// the message.
struct EventDebugWrite {
  static constexpr EventId EVENT_ID = 16;
  static constexpr bool SYNCED = false;
  lattice::FixedUtf8String<256> debug;
};

// Carries no entity handle, so the three vectors alone do not say which character they belong to.
struct EventDebugPosition {
  static constexpr EventId EVENT_ID = 17;
  static constexpr bool SYNCED = false;
  lattice::FixedVec2 playerPosition;
  lattice::FixedVec2 playerVelocity;
  lattice::FixedVec2 playerInput;
};

// Must stay one above the highest EVENT_ID: the numbers run from 0 to 17 without gaps, hence 18.
// Raise it together with each event added.
inline constexpr int EVENT_KIND_COUNT = 18;

}  // namespace game
